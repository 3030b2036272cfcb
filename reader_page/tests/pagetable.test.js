import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  bookFingerprint, encodeLocationsCache, decodeLocationsCache, spineIndexOfCfi, sectionCharsFromLocations,
  estimatePages, buildPageTable, decodePageTable, globalPosition, pageCounters, layoutSignature, LOCATION_BREAK,
} from '../src/kernel.03-pagetable.js';
import { LIMITS } from '../src/kernel.01-core.js';

const fp = bookFingerprint(5000, 3);
const locations = ['epubcfi(/6/2!/4/2,/1:0,/1:9)', 'epubcfi(/6/4!/4/2,/1:0,/1:9)', 'epubcfi(/6/4!/4/8,/1:0,/1:9)'];
const options = { fontSize: 18, lineHeight: 2, fontFamily: 'system', turnMode: 'slide' };
const box = { width: 700, height: 500 };

describe('locations cache', () => {
  test('round-trips for the same book', () => {
    assert.deepEqual(decodeLocationsCache(encodeLocationsCache(fp, locations), fp), locations);
  });

  test('refuses what it cannot trust', () => {
    const good = JSON.parse(encodeLocationsCache(fp, locations));
    const cases = [
      ['missing', null],
      ['not JSON', '{oops'],
      ['another book file', encodeLocationsCache(bookFingerprint(5001, 3), locations)],
      ['an older format', JSON.stringify({ ...good, v: 1 })],
      ['another break size', JSON.stringify({ ...good, break: 150 })],
      ['something other than CFIs', JSON.stringify({ ...good, locations: ['epubcfi(/6/2!/4)', '<img src=x>'] })],
      ['a bare list (older page)', JSON.stringify(locations)],
      ['over the size cap', `${encodeLocationsCache(fp, locations)}${' '.repeat(LIMITS.locations)}`],
    ];
    for (const [name, text] of cases) assert.equal(decodeLocationsCache(text, fp), null, name);
  });
});

describe('page table', () => {
  test('reads the spine index of a CFI', () => {
    const cases = [['epubcfi(/6/2!/4/2/1:0)', 0], ['epubcfi(/6/14[ch7]!/4)', 6], ['epubcfi(/6/3!/4)', -1], ['chapter1.xhtml', -1]];
    for (const [cfi, index] of cases) assert.equal(spineIndexOfCfi(cfi), index, cfi);
  });

  test('counts characters per chapter from the locations', () => {
    assert.deepEqual(sectionCharsFromLocations(locations, 3), [LOCATION_BREAK, 2 * LOCATION_BREAK, 0]);
  });

  test('measured chapters keep their count and set the pace for the others', () => {
    const sectionChars = [4000, 8000, 0, 2000];
    const pages = estimatePages({ sectionChars, measured: { 1: 4 }, box, options });
    assert.deepEqual(pages, [2, 4, 1, 1]);
  });

  test('without a usable measurement the page box gives the pace', () => {
    const pages = estimatePages({ sectionChars: [100000], measured: { 0: 0 }, box, options });
    assert.ok(pages[0] > 1 && pages[0] < 1000);
  });

  test('a cached table is used only for the same book and layout', () => {
    const layout = layoutSignature(options, box);
    const table = buildPageTable({ fingerprint: fp, layout, sectionChars: [3000, 3000, 3000], measured: { 0: 2 }, box, options });
    const text = JSON.stringify(table);
    assert.deepEqual(decodePageTable(text, { fingerprint: fp, layout, spineLength: 3 }), table);
    assert.equal(decodePageTable(text, { fingerprint: fp, layout: layoutSignature({ ...options, fontSize: 20 }, box), spineLength: 3 }), null);
    assert.equal(decodePageTable(text, { fingerprint: fp, layout, spineLength: 4 }), null);
    const bad = JSON.stringify({ ...table, sections: [2, -1, 2] });
    assert.equal(decodePageTable(bad, { fingerprint: fp, layout, spineLength: 3 }), null);
    assert.equal(decodePageTable('x'.repeat(LIMITS.pageTable + 1), { fingerprint: fp, layout, spineLength: 3 }), null);
  });

  test('global positions add the pages of the chapters before', () => {
    const table = { sections: [3, 5, 2], total: 10 };
    assert.deepEqual(globalPosition(table, 1, 2), { globalPage: 5, globalTotal: 10 });
    assert.deepEqual(globalPosition(table, 2, 9), { globalPage: 10, globalTotal: 10 });
    assert.deepEqual(globalPosition(null, 0, 1), { globalPage: 0, globalTotal: 0 });
    assert.deepEqual(pageCounters(table, 0, { page: 2, total: 3 }), { chapterCurrentPage: 2, chapterTotalPages: 3, globalPage: 2, globalTotal: 10 });
  });
});
