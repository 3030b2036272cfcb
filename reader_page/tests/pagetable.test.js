import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  bookFingerprint, encodeLocationsCache, decodeLocationsCache, spineIndexOfCfi, makeTable, pageTableMessage,
  decodePageTables, PageTableMeasurer, globalPosition, pageCounters, layoutSignature, MAX_LAYOUTS,
} from '../src/kernel.03-pagetable.js';
import { LIMITS } from '../src/kernel.01-core.js';

const fp = bookFingerprint(5000, 3);
const locations = ['epubcfi(/6/2!/4/2,/1:0,/1:9)', 'epubcfi(/6/4!/4/2,/1:0,/1:9)', 'epubcfi(/6/4!/4/8,/1:0,/1:9)'];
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

  test('the layout signature follows the style sheet, the page box and the turn mode', () => {
    const base = layoutSignature('body{font-size:18px}', box, 'slide');
    assert.equal(layoutSignature('body{font-size:18px}', { width: 700.2, height: 499.8 }, 'slide'), base);
    const changed = [
      layoutSignature('body{font-size:20px}', box, 'slide'),
      layoutSignature('body{font-size:18px}', { ...box, width: 701 }, 'slide'),
      layoutSignature('body{font-size:18px}', box, 'scroll'),
    ];
    for (const other of changed) assert.notEqual(other, base);
  });

  test('the cache keeps recent layouts, newest first, and gives each back only for this book', () => {
    const layouts = new Map();
    for (let i = 0; i < MAX_LAYOUTS + 2; i += 1) layouts.set(`L${i}`, [i + 1, 2, 3]);
    const current = makeTable('L0', [1, 2, 3]);
    assert.equal(current.total, 6);
    const message = pageTableMessage(fp, current, layouts);
    assert.equal(message.type, 'pageTable');
    assert.equal(message.total, 6);
    const back = decodePageTables(JSON.stringify(message), { fingerprint: fp, spineLength: 3 });
    assert.deepEqual([...back.keys()], ['L0', 'L1', 'L2', 'L3', 'L4', 'L5'].slice(0, MAX_LAYOUTS));
    assert.deepEqual(back.get('L2'), [3, 2, 3]);
    assert.equal(decodePageTables(JSON.stringify(message), { fingerprint: bookFingerprint(1, 3), spineLength: 3 }).size, 0);
    assert.equal(decodePageTables(JSON.stringify(message), { fingerprint: fp, spineLength: 4 }).size, 0);
  });

  test('refuses damaged or foreign tables and skips bad layouts', () => {
    const good = pageTableMessage(fp, makeTable('A', [2, 2, 2]), new Map([['B', [1, 1, 1]]]));
    const cases = [
      ['not JSON', '{x', 0],
      ['an older format', JSON.stringify({ ...good, v: 2 }), 0],
      ['over the size cap', 'x'.repeat(LIMITS.pageTable + 1), 0],
      ['a negative count', JSON.stringify({ ...good, sections: [2, -1, 2] }), 1],
      ['a layout that is not a pair', JSON.stringify({ ...good, layouts: [['B']] }), 1],
    ];
    for (const [name, text, size] of cases) assert.equal(decodePageTables(text, { fingerprint: fp, spineLength: 3 }).size, size, name);
  });

  test('a table too large for the cache drops its oldest layouts first', () => {
    const long = new Array(20000).fill(99999);
    const layouts = new Map(['A', 'B', 'C', 'D', 'E'].map((layout) => [layout, long]));
    const message = pageTableMessage(fp, makeTable('A', long), layouts);
    assert.ok(JSON.stringify(message).length <= LIMITS.pageTable);
    const kept = message.layouts.map(([layout]) => layout);
    assert.ok(kept.length > 0 && kept.length < 4);
    assert.deepEqual(kept, ['B', 'C', 'D', 'E'].slice(0, kept.length));
  });

  test('the measurer counts every chapter, a failing one as one page, and a newer run stops an older one', async () => {
    const pending = [];
    const measurer = new PageTableMeasurer({
      measure: (i) => new Promise((resolve, reject) => pending.push(() => (i === 1 ? reject(new Error('bad')) : resolve(i + 3)))),
    });
    const finished = [];
    const first = measurer.start(3, (sections) => finished.push(['first', sections]));
    pending.shift()();
    await new Promise((r) => setTimeout(r, 0));
    const second = measurer.start(3, (sections) => finished.push(['second', sections]));
    while (pending.length > 0) {
      pending.shift()();
      await new Promise((r) => setTimeout(r, 0));
    }
    assert.equal(await first, false);
    assert.equal(await second, true);
    assert.deepEqual(finished, [['second', [3, 1, 5]]]);
  });

  test('global positions add the pages of the chapters before', () => {
    const table = { sections: [3, 5, 2], total: 10 };
    assert.deepEqual(globalPosition(table, 1, 2), { globalPage: 5, globalTotal: 10 });
    assert.deepEqual(globalPosition(table, 2, 9), { globalPage: 10, globalTotal: 10 });
    assert.deepEqual(globalPosition(null, 0, 1), { globalPage: 0, globalTotal: 0 });
    assert.deepEqual(pageCounters(table, 0, { page: 2, total: 3 }), { chapterCurrentPage: 2, chapterTotalPages: 3, globalPage: 2, globalTotal: 10 });
  });
});
