import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  normalizeOptions, DEFAULT_OPTIONS, viewerBox, contentCss, simplifyHtml, previewRoot,
  foldCase, findMatches, excerptAround, withStyle, entityRisk,
} from '../src/kernel.02-content.js';
import { el, text } from './fake_dom.js';

describe('reader options', () => {
  test('keeps valid host options', () => {
    const o = normalizeOptions({
      background: '#F7F1E3', color: '#171717', fontSize: 20, lineHeight: 1.8, fontFamily: 'kai',
      pagePadding: 32, indent: 'book', turnMode: 'scroll', safeTop: 30, safeBottom: 10, isDark: false,
    });
    assert.deepEqual(o, {
      background: '#F7F1E3', color: '#171717', fontSize: 20, lineHeight: 1.8, fontFamily: 'kai',
      pagePadding: 32, indent: 'book', turnMode: 'scroll', safeTop: 30, safeBottom: 10, isDark: false,
    });
  });

  test('replaces values that could break out of the generated CSS or the layout', () => {
    const cases = [
      [{ color: 'red} body{display:none' }, 'color', DEFAULT_OPTIONS.color],
      [{ background: 'url(http://x)' }, 'background', DEFAULT_OPTIONS.background],
      [{ fontSize: 'NaN' }, 'fontSize', DEFAULT_OPTIONS.fontSize],
      [{ fontSize: 1000 }, 'fontSize', 72],
      [{ lineHeight: 0 }, 'lineHeight', 1],
      [{ fontFamily: '"; }' }, 'fontFamily', 'system'],
      [{ turnMode: 'flip' }, 'turnMode', 'slide'],
      [{ safeTop: -5 }, 'safeTop', 0],
    ];
    for (const [raw, key, expected] of cases) assert.equal(normalizeOptions(raw)[key], expected, JSON.stringify(raw));
  });

  test('a partial update keeps the previous values', () => {
    const before = normalizeOptions({ fontSize: 22, color: '#000000' });
    const after = normalizeOptions({ fontFamily: 'serif' }, before);
    assert.equal(after.fontSize, 22);
    assert.equal(after.color, '#000000');
    assert.equal(after.fontFamily, 'serif');
  });

  test('the page box leaves room for the insets, the margins and the running header in both turn modes', () => {
    const o = normalizeOptions({ pagePadding: 24, safeTop: 30, safeBottom: 0 });
    const box = viewerBox(o, { width: 800, height: 600 });
    assert.equal(box.left, 24);
    assert.equal(box.width, 752);
    assert.ok(box.top > 30);
    assert.ok(box.top + box.height < 600 - 12);
    assert.deepEqual(viewerBox({ ...o, turnMode: 'scroll' }, { width: 800, height: 600 }), box);
  });

  test('fonts: kai and serif use the bundled faces and leave code in a fixed-pitch face; system keeps the book fonts', () => {
    const base = 'http://127.0.0.1:5000/index.html';
    const kai = contentCss(normalizeOptions({ fontFamily: 'kai' }), base);
    assert.match(kai, /url\("http:\/\/127\.0\.0\.1:5000\/fonts\/lxgw_wenkai\.woff2"\)/);
    assert.match(kai, /body, body \* \{ font-family: "WrenlyKai"/);
    assert.match(kai, /body pre, body pre \*, body code[^{]*\{ font-family: "Noto Sans Mono CJK SC"[^}]*monospace !important/);
    assert.match(contentCss(normalizeOptions({ fontFamily: 'serif' }), base), /font-family: "WrenlySerif"/);
    assert.doesNotMatch(contentCss(normalizeOptions({ fontFamily: 'system' }), base), /body \* \{ font-family/);
  });
});

describe('chapter style sheet in the served markup', () => {
  test('goes into the head whatever shape the serialised chapter has', () => {
    const style = '<style id="wrenly-style">p{}</style>';
    const cases = [
      ['<html><head><title>t</title></head><body/></html>', `<html><head><title>t</title>${style}</head><body/></html>`],
      ['<html><head/><body>x</body></html>', `<html><head>${style}</head><body>x</body></html>`],
      ['<html><body>x</body></html>', `<html><head>${style}</head><body>x</body></html>`],
      ['<p>x</p>', `${style}<p>x</p>`],
    ];
    for (const [markup, expected] of cases) assert.equal(withStyle(markup, 'p{}'), expected, markup);
  });

  test('style text cannot close its element', () => {
    assert.doesNotMatch(withStyle('<head></head>', 'a{}</style><script>x</script>'), /<\/style><script>/);
  });
});

describe('documents the XML parser may read', () => {
  test('entities may stand for characters, never grow', () => {
    const doc = (subset) => `<?xml version="1.0"?><!DOCTYPE html [${subset}]><html><body>&a;</body></html>`;
    const cases = [
      ['<p>no declarations</p>', ''],
      [doc('<!ENTITY nbsp "&#160;">'), ''],
      [doc("<!ENTITY a 'x&#x2014;y'>"), ''],
      [doc('<!ENTITY a "ha"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'), /another entity/],
      [doc('<!ENTITY % p "x">'), /parameter/],
      [doc('<!ENTITY e SYSTEM "file:///etc/passwd">'), /external/],
      [doc('<!entity e public "-//x" "http://x">'), /external/],
      [doc(`<!ENTITY a "${'ha'.repeat(40)}">`), /too long/],
      [doc('<!ENTITY a>'), /not understood/],
    ];
    for (const [text, expected] of cases) {
      if (expected === '') assert.equal(entityRisk(text), '', text);
      else assert.match(entityRisk(text), expected, text);
    }
  });
});

describe('link preview excerpt', () => {
  test('keeps the known tags, escapes text and drops everything else', () => {
    const root = el('div',
      el('h2', text('注释')),
      el('p', text('a < b & '), el('b', text('粗')), el('span', text(' 与 ')), el('i', text('斜'))),
      el('script', text('alert(1)')),
      el('ul', el('li', text('一')), el('li', text('二'))),
      el('p', text('line'), el('br'), text('next')));
    const { html, truncated } = simplifyHtml(root);
    assert.equal(truncated, false);
    assert.equal(html, '<h3>注释</h3><p>a &lt; b &amp; <b>粗</b> 与 <i>斜</i></p><li>一</li><li>二</li><p>line<br/>next</p>');
  });

  test('stops at the size limit and says so', () => {
    const { html, truncated } = simplifyHtml(el('p', text('一二三四五六七八九十')), 4);
    assert.equal(truncated, true);
    assert.equal(html, '<p>一二三四</p>');
  });

  test('an empty footnote anchor previews its paragraph', () => {
    const anchor = el('a');
    const para = el('p', anchor, text('注释正文'));
    el('body', para);
    assert.equal(previewRoot(anchor), para);
  });
});

describe('full-text search', () => {
  test('finds matches across text nodes, ignoring case', () => {
    const segments = ['Hello Wor', 'ld and hello', ' world'];
    const m = findMatches(segments, ' WORLD ');
    assert.equal(m.length, 2);
    assert.deepEqual(m[0].start, { segment: 0, offset: 6 });
    assert.deepEqual(m[0].end, { segment: 1, offset: 2 });
    assert.deepEqual(m[1].start, { segment: 2, offset: 1 });
    assert.deepEqual(m[1].end, { segment: 2, offset: 6 });
  });

  test('an end at a node boundary stays in the node it closes', () => {
    const m = findMatches(['春眠', '不觉晓'], '春眠');
    assert.deepEqual(m[0].end, { segment: 0, offset: 2 });
  });

  test('blank queries find nothing and the count is capped', () => {
    assert.deepEqual(findMatches(['abc'], '   '), []);
    assert.equal(findMatches(['aaaaaa'], 'a', { max: 4 }).length, 4);
  });

  test('folding keeps offsets where lower case would change the length', () => {
    assert.equal(foldCase('İA'), 'İa');
    assert.equal(findMatches(['İstanbul'], 'stan')[0].start.offset, 1);
  });

  test('excerpts mark cut ends', () => {
    assert.equal(excerptAround('0123456789', 4, 6, 2), '…234567…');
    assert.equal(excerptAround('abc', 0, 3, 5), 'abc');
  });
});
