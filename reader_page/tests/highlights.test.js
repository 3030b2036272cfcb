import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  HighlightRegistry, normalizeHighlight, highlightFromArgs, decorationFor, isDrawable, hitTest,
  judgeAnchor, chapterEntryCounts, chapterEntryLabel, HIGHLIGHT_COLORS,
} from '../src/kernel.05-highlights.js';

const entry = (id, cfiRange, extra = {}) => normalizeHighlight({ id, cfiRange, type: 'straight', color: 'red', text: 't', ...extra });

describe('highlight set', () => {
  test('restyling under the same id replaces the drawing', () => {
    const reg = new HighlightRegistry();
    reg.put(entry('hl-1', 'epubcfi(/6/2!/4/2,/1:0,/1:4)'));
    const gone = reg.put(entry('hl-1', 'epubcfi(/6/2!/4/2,/1:0,/1:4)', { type: 'marker' }));
    assert.deepEqual(gone.map((e) => e.type), ['straight']);
    assert.deepEqual(reg.entries().map((e) => [e.id, e.type]), [['hl-1', 'marker']]);
  });

  test('a new highlight on the same range replaces the old one', () => {
    const reg = new HighlightRegistry();
    reg.put(entry('hl-1', 'epubcfi(/6/2!/4/2,/1:0,/1:4)'));
    reg.put(entry('hl-9', 'epubcfi(/6/2!/4/4,/1:0,/1:4)'));
    const gone = reg.put(entry('hl-2', 'epubcfi(/6/2!/4/2,/1:0,/1:4)'));
    assert.deepEqual(gone.map((e) => e.id), ['hl-1']);
    assert.deepEqual(reg.entries().map((e) => e.id).sort(), ['hl-2', 'hl-9']);
  });

  test('removal matches the id or the range', () => {
    const reg = new HighlightRegistry();
    reg.replaceAll([entry('a', 'epubcfi(/6/2!/4/2,/1:0,/1:1)'), entry('b', 'epubcfi(/6/2!/4/4,/1:0,/1:1)'), entry('c', 'epubcfi(/6/2!/4/6,/1:0,/1:1)')]);
    reg.remove('epubcfi(/6/2!/4/4,/1:0,/1:1)', 'a');
    assert.deepEqual(reg.entries().map((e) => e.id), ['c']);
  });

  test('entries without id or range are refused; positional arguments map in protocol order', () => {
    assert.equal(normalizeHighlight({ id: '', cfiRange: 'epubcfi(/6/2!/4)' }), null);
    assert.equal(normalizeHighlight({ id: 'x' }), null);
    assert.equal(normalizeHighlight('hl-1'), null);
    const h = highlightFromArgs(['hl-1', 'epubcfi(/6/2!/4)', 'yellow', 'marker', 'purple', '文字', null, 'query']);
    assert.deepEqual(h, { id: 'hl-1', cfiRange: 'epubcfi(/6/2!/4)', style: 'yellow', type: 'marker', color: 'purple', text: '文字', note: null, origin: 'query' });
  });
});

describe('drawing', () => {
  test('type and colour decide the look; the style hint fills in for unknown types', () => {
    const cases = [
      [{ type: 'straight', color: 'blue' }, 'underline', 'blue'],
      [{ type: 'wavy', color: 'red' }, 'wavy', 'red'],
      [{ type: 'marker', color: 'purple', style: 'yellow' }, 'marker', 'purple'],
      [{ type: '', color: '', style: 'green' }, 'marker', 'green'],
      [{ type: '', color: '', style: 'underline' }, 'underline', 'yellow'],
    ];
    for (const [e, kind, color] of cases) {
      assert.deepEqual(decorationFor({ style: 'underline', ...e }), { kind, color: HIGHLIGHT_COLORS[color] }, JSON.stringify(e));
    }
  });

  test('chapter thoughts are listed at the chapter end, not drawn', () => {
    assert.equal(isDrawable({ origin: 'chapter' }), false);
    assert.equal(isDrawable({ origin: 'query' }), true);
  });

  test('a click hits the highlight under it, the last drawn winning', () => {
    const rects = new Map([
      ['a', [{ left: 10, top: 10, right: 100, bottom: 30 }]],
      ['b', [{ left: 50, top: 10, right: 150, bottom: 30 }, { left: 0, top: 40, right: 80, bottom: 60 }]],
    ]);
    assert.equal(hitTest(rects, 20, 20), 'a');
    assert.equal(hitTest(rects, 60, 20), 'b');
    assert.equal(hitTest(rects, 10, 50), 'b');
    assert.equal(hitTest(rects, 200, 20), null);
  });
});

describe('anchor checks', () => {
  test('tell why a highlight no longer lands on its text', () => {
    const cases = [
      [{ parsed: false }, false, 'invalid_cfi'],
      [{ parsed: true, sectionFound: false }, false, 'section_missing'],
      [{ parsed: true, sectionFound: true, rangeText: null, expectedText: 'x' }, false, 'range_not_found'],
      [{ parsed: true, sectionFound: true, rangeText: '别的字', expectedText: '春眠' }, false, 'text_mismatch'],
      [{ parsed: true, sectionFound: true, rangeText: '春 眠\n不觉晓', expectedText: '春眠不觉晓' }, true, 'ok'],
      [{ parsed: true, sectionFound: true, rangeText: '', expectedText: '' }, true, 'ok'],
    ];
    for (const [input, ok, reason] of cases) assert.deepEqual(judgeAnchor(input), { ok, reason }, JSON.stringify(input));
  });
});

describe('chapter entries', () => {
  test('count notes per chapter CFI and skip broken entries', () => {
    const counts = chapterEntryCounts([{ cfi: 'epubcfi(/6/2!/4)', count: 2 }, { cfi: 'epubcfi(/6/4!/4)', count: 0 }, { cfi: 5 }, null, { cfi: 'epubcfi(/6/2!/4)', count: 1.7 }]);
    assert.deepEqual([...counts], [['epubcfi(/6/2!/4)', 3]]);
    assert.equal(chapterEntryLabel(3), '本章想法 · 3');
    assert.equal(chapterEntryLabel(0), '写本章想法');
  });
});
