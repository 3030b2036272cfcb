import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { selectionGeometry, SelectionSessions, contextAround, orderedEnds, DEFAULT_LINE_HEIGHT } from '../src/kernel.07-selection.js';

const rect = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height });
const viewport = { width: 800, height: 600 };

describe('selection geometry', () => {
  test('moves the frame rects into web view coordinates and puts the handles at the line bottoms', () => {
    const g = selectionGeometry([rect(10, 20, 100, 22), rect(0, 50, 40, 22)], { left: 24, top: 44 }, viewport);
    assert.deepEqual(g.rect, { left: 24, top: 64, width: 110, height: 52 });
    assert.deepEqual(g.startPoint, { x: 34, y: 86, lineHeight: 22, visible: true });
    assert.deepEqual(g.endPoint, { x: 64, y: 116, lineHeight: 22, visible: true });
  });

  test('columns scrolled off screen do not stretch the box and hide their handle', () => {
    const g = selectionGeometry([rect(700, 500, 80, 20), rect(1700, 20, 50, 20)], { left: 0, top: 0 }, viewport);
    assert.deepEqual(g.rect, { left: 700, top: 500, width: 80, height: 20 });
    assert.equal(g.startPoint.visible, true);
    assert.equal(g.endPoint.visible, false);
  });

  test('empty rects give no geometry; a flat rect keeps a usable line height', () => {
    assert.equal(selectionGeometry([rect(0, 0, 0, 0)], { left: 0, top: 0 }, viewport), null);
    const g = selectionGeometry([rect(5, 5, 10, 0)], { left: 0, top: 0 }, viewport);
    assert.equal(g.startPoint.lineHeight, DEFAULT_LINE_HEIGHT);
  });
});

describe('selection sessions', () => {
  test('revisions keep rising across sessions so a late report of an old gesture loses', () => {
    let n = 0;
    const s = new SelectionSessions(() => `s${++n}`);
    assert.deepEqual(s.next(), { sessionId: 's1', revision: 1 });
    assert.deepEqual(s.next(), { sessionId: 's1', revision: 2 });
    s.end();
    assert.equal(s.active, false);
    assert.deepEqual(s.next(), { sessionId: 's2', revision: 3 });
  });
});

describe('handle drags', () => {
  test('the dragged end swaps roles when it crosses the fixed one', () => {
    const compare = (a, b) => a - b;
    assert.deepEqual(orderedEnds(10, 20, compare), { start: 10, end: 20 });
    assert.deepEqual(orderedEnds(10, 3, compare), { start: 3, end: 10 });
  });

  test('context around a selection is cut to its size and flattened', () => {
    assert.deepEqual(contextAround('abc\n\ndef', 'ghi   jkl', 4), { prefix: ' def', suffix: 'ghi ' });
  });
});
