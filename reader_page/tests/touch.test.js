import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { classifyTap, isTap, linkKind, pageKeyOf, resolveInternalHref, TAP_MAX_MS } from '../src/kernel.08-touch.js';
import { scrollTarget, scrollPageNumber, WheelTurner } from '../src/kernel.06-turn.js';

describe('keys', () => {
  test('navigation keys turn pages unless a modifier or a field takes them', () => {
    const cases = [
      [{ key: 'ArrowRight' }, 'next'],
      [{ key: 'PageDown' }, 'next'],
      [{ key: ' ' }, 'next'],
      [{ key: ' ', shiftKey: true }, 'prev'],
      [{ key: 'ArrowLeft' }, 'prev'],
      [{ key: 'PageUp' }, 'prev'],
      [{ key: 'ArrowRight', ctrlKey: true }, null],
      [{ key: 'ArrowRight', target: { tagName: 'input' } }, null],
      [{ key: ' ', target: { isContentEditable: true } }, null],
      [{ key: 'f' }, null],
    ];
    for (const [event, turn] of cases) assert.equal(pageKeyOf(event), turn, JSON.stringify(event));
  });
});

describe('taps', () => {
  test('the outer thirds turn pages in paginated mode only', () => {
    const cases = [
      [{ x: 50, width: 1000, turnMode: 'slide' }, 'prev'],
      [{ x: 500, width: 1000, turnMode: 'slide' }, 'menu'],
      [{ x: 950, width: 1000, turnMode: 'slide' }, 'next'],
      [{ x: 950, width: 1000, turnMode: 'scroll' }, 'menu'],
      [{ x: 10, width: 0, turnMode: 'slide' }, 'menu'],
    ];
    for (const [input, action] of cases) assert.equal(classifyTap(input), action, JSON.stringify(input));
  });

  test('a press that moves or lingers is not a tap', () => {
    const down = { x: 100, y: 100, time: 0 };
    assert.equal(isTap(down, { x: 103, y: 104, time: 100 }), true);
    assert.equal(isTap(down, { x: 130, y: 100, time: 100 }), false);
    assert.equal(isTap(down, { x: 100, y: 100, time: TAP_MAX_MS + 1 }), false);
    assert.equal(isTap(null, { x: 0, y: 0, time: 0 }), false);
  });
});

describe('links', () => {
  test('sorts links into the book, out of it, and dead ones', () => {
    const cases = [
      ['notes.xhtml#n1', 'internal'], ['#sec2', 'internal'], ['../Text/ch2.xhtml', 'internal'],
      ['https://example.org', 'external'], ['mailto:a@b.c', 'external'], ['HTTP://X', 'external'],
      ['javascript:alert(1)', 'none'], ['data:text/html,x', 'none'], ['', 'none'], ['#', 'none'],
    ];
    for (const [href, kind] of cases) assert.equal(linkKind(href), kind, href);
  });

  test('resolves internal links against the chapter they appear in', () => {
    const cases = [
      ['Text/ch1.xhtml', 'notes.xhtml#n1', 'Text/notes.xhtml#n1'],
      ['Text/ch1.xhtml', '../Notes/n.xhtml', 'Notes/n.xhtml'],
      ['Text/ch1.xhtml', '#fn3', 'Text/ch1.xhtml#fn3'],
      ['ch1.xhtml', '%E6%B3%A8.xhtml', '注.xhtml'],
    ];
    for (const [section, href, target] of cases) assert.equal(resolveInternalHref(section, href), target, href);
  });
});

describe('scroll mode turning', () => {
  test('moves most of a screen and stops at both ends', () => {
    const at = (scrollTop) => ({ scrollTop, viewportHeight: 500, contentHeight: 2000 });
    assert.equal(scrollTarget(at(0), 'next'), 450);
    assert.equal(scrollTarget(at(1400), 'next'), 1500);
    assert.equal(scrollTarget(at(200), 'prev'), 0);
    assert.equal(scrollPageNumber(0, 500), 1);
    assert.equal(scrollPageNumber(900, 500), 3);
    assert.equal(scrollPageNumber(100, 0), 0);
  });
});

describe('wheel turning', () => {
  test('small steps add up to one turn and a spinning wheel turns once', () => {
    const w = new WheelTurner({ threshold: 60, quietMs: 300 });
    assert.equal(w.feed(30, 0), null);
    assert.equal(w.feed(40, 20), 'next');
    assert.equal(w.feed(200, 40), null);
    for (let t = 60; t < 2000; t += 40) assert.equal(w.feed(120, t), null, `coasting at ${t}`);
    assert.equal(w.feed(-100, 2500), 'prev');
  });

  test('steps separated by a pause do not add up', () => {
    const w = new WheelTurner({ threshold: 60, quietMs: 300 });
    assert.equal(w.feed(40, 0), null);
    assert.equal(w.feed(40, 1000), null);
  });
});
