// What the page does to the book's own documents: reader options as CSS, the page box,
// link-preview excerpts and full-text matching.

import { LIMITS, cutText } from './kernel.01-core.js';

export const FONT_FILES = Object.freeze({
  kai: { family: 'WrenlyKai', file: 'fonts/lxgw_wenkai.woff2', fallback: '"LXGW WenKai", "Kaiti SC", KaiTi, serif' },
  serif: { family: 'WrenlySerif', file: 'fonts/source_han_serif.woff2', fallback: '"Noto Serif CJK SC", "Source Han Serif SC", serif' },
});

export const DEFAULT_OPTIONS = Object.freeze({
  background: '#1C1C1E',
  color: '#B8B8B8',
  fontSize: 18,
  lineHeight: 2,
  fontFamily: 'system',
  pagePadding: 24,
  indent: 'book',
  turnMode: 'slide',
  safeTop: 0,
  safeBottom: 0,
  isDark: true,
});

const HEX_COLOR = /^#[0-9A-Fa-f]{6}$/;

function clampNumber(value, min, max, fallback) {
  const n = Number(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, n));
}

// The host's options object, with every member checked; anything odd takes the default so a
// bad value can never end up inside generated CSS.
export function normalizeOptions(raw, previous = DEFAULT_OPTIONS) {
  const o = raw && typeof raw === 'object' ? raw : {};
  const base = previous || DEFAULT_OPTIONS;
  const color = (v, d) => (typeof v === 'string' && HEX_COLOR.test(v) ? v : d);
  return {
    background: color(o.background, base.background),
    color: color(o.color, base.color),
    fontSize: clampNumber(o.fontSize ?? base.fontSize, 8, 72, DEFAULT_OPTIONS.fontSize),
    lineHeight: clampNumber(o.lineHeight ?? base.lineHeight, 1, 4, DEFAULT_OPTIONS.lineHeight),
    fontFamily: ['system', 'kai', 'serif'].includes(o.fontFamily) ? o.fontFamily : base.fontFamily,
    pagePadding: clampNumber(o.pagePadding ?? base.pagePadding, 0, 240, DEFAULT_OPTIONS.pagePadding),
    indent: typeof o.indent === 'string' ? o.indent : base.indent,
    turnMode: o.turnMode === 'scroll' || o.turnMode === 'slide' ? o.turnMode : base.turnMode,
    safeTop: clampNumber(o.safeTop ?? base.safeTop, 0, 400, 0),
    safeBottom: clampNumber(o.safeBottom ?? base.safeBottom, 0, 400, 0),
    isDark: typeof o.isDark === 'boolean' ? o.isDark : base.isDark,
  };
}

// Code keeps a fixed-pitch face whatever family the reader picks.
const MONOSPACE = '"Noto Sans Mono CJK SC", "DejaVu Sans Mono", "Liberation Mono", monospace';

// Room kept for the host's running header and footer above and below the text, in both turn
// modes: scrolled text never runs under the header and a chapter's title never touches the edge.
const HEADER_ROOM = 44;
const FOOTER_ROOM = 34;

// Where the book's viewer sits inside the page, in CSS pixels.
export function viewerBox(options, viewport) {
  const pad = options.pagePadding;
  const top = options.safeTop + HEADER_ROOM;
  const bottom = Math.max(options.safeBottom, 12) + FOOTER_ROOM;
  const width = Math.max(120, viewport.width - 2 * pad);
  const height = Math.max(120, viewport.height - top - bottom);
  return { left: pad, top, width, height };
}

function fontFaceRules(baseUrl) {
  return Object.values(FONT_FILES)
    .map((f) => `@font-face { font-family: "${f.family}"; src: url("${new URL(f.file, baseUrl).href}") format("woff2"); font-display: block; }`)
    .join('\n');
}

// The style sheet put into every chapter document; `pageHeight` is the height of the page box.
export function contentCss(options, baseUrl, pageHeight = 600) {
  const font = FONT_FILES[options.fontFamily];
  const family = font
    ? [`body, body * { font-family: "${font.family}", ${font.fallback} !important; }`,
      `body pre, body pre *, body code, body kbd, body samp, body tt { font-family: ${MONOSPACE} !important; }`].join('\n')
    : 'body { font-family: system-ui, "Noto Sans CJK SC", "Noto Sans", sans-serif; }';
  return [
    fontFaceRules(baseUrl),
    `html, body { background: transparent !important; }`,
    `body { font-size: ${options.fontSize}px !important; line-height: ${options.lineHeight} !important; -webkit-text-size-adjust: none; }`,
    `body p, body li, body blockquote, body div, body span { line-height: ${options.lineHeight} !important; }`,
    `body, body * { color: ${options.color} !important; }`,
    family,
    // Nothing may be wider than the page: a column's overflow would be painted on the next page.
    'body pre { white-space: pre-wrap !important; overflow-wrap: anywhere !important; max-width: 100% !important; box-sizing: border-box !important; overflow: hidden !important; line-height: 1.5 !important; padding: 0.6em 0.8em !important; border-radius: 6px; }',
    // A book's own code shading would be a light box under light text on a dark skin.
    `body pre, body code { background-color: ${options.color}14 !important; }`,
    'body pre code { background-color: transparent !important; }',
    'body pre * { white-space: inherit !important; overflow-wrap: anywhere !important; line-height: inherit !important; }',
    'body table { max-width: 100% !important; }',
    // Breaking anywhere would also let a column shrink to one character: a word breaks only when
    // it cannot fit its cell, so numbers keep their line.
    'body td, body th { overflow-wrap: break-word !important; word-break: normal !important; }',
    // Pictures fit one page whole.
    `body img, body svg, body video { max-width: 100% !important; max-height: ${Math.floor(pageHeight * 0.95)}px !important; object-fit: contain; break-inside: avoid; box-sizing: border-box; }`,
    'a { text-decoration: underline; }',
    '::selection { background: rgba(188, 81, 59, 0.35); }',
    `.wrenly-chapter-entry { margin: 2.5em 0 1em; padding: 0.7em 1em; border-radius: 12px; border: 1px solid ${options.color}44; text-align: center; font-size: 0.85em; cursor: pointer; break-inside: avoid; text-indent: 0 !important; user-select: none; -webkit-user-select: none; }`,
  ].join('\n');
}

export const STYLE_ID = 'wrenly-style';

// `markup` (a chapter as epub.js serialises it) with `css` as its first style sheet, so the
// chapter is laid out in the reader's type from its first layout on.
export function withStyle(markup, css) {
  const tag = `<style id="${STYLE_ID}">${String(css).replace(/</g, '\\3c ')}</style>`;
  const text = String(markup);
  const close = text.search(/<\/head\s*>/i);
  if (close >= 0) return `${text.slice(0, close)}${tag}${text.slice(close)}`;
  const empty = /<head(\s[^>]*)?\/>/i.exec(text);
  if (empty) return `${text.slice(0, empty.index)}<head${empty[1] || ''}>${tag}</head>${text.slice(empty.index + empty[0].length)}`;
  const body = text.search(/<body[\s>/]/i);
  if (body >= 0) return `${text.slice(0, body)}<head>${tag}</head>${text.slice(body)}`;
  return `${tag}${text}`;
}

// ---- documents the XML parser may not read ----

const ENTITY_DECLARATION = /<!ENTITY\s+(%\s*)?[^\s>]+\s+(?:(SYSTEM|PUBLIC)\b|(["'])([^]*?)\3)/iy;
const CHARACTER_REFERENCE = /&#(?:[0-9]{1,7}|x[0-9A-Fa-f]{1,6});/g;
// Longest entity value kept: enough for a character or a short word.
const MAX_ENTITY_VALUE = 32;

// Why the XML parser must not read `text`, or '' when it may. A document may declare entities
// only as short stand-ins for characters (`<!ENTITY nbsp "&#160;">`): one that names another
// entity, a parameter entity or an outside file can grow without bound while it is parsed (a
// kilobyte of nested entities expands to gigabytes), so a document declaring one is refused.
export function entityRisk(text) {
  const s = String(text);
  const found = /<!ENTITY/gi;
  for (let m = found.exec(s); m; m = found.exec(s)) {
    ENTITY_DECLARATION.lastIndex = m.index;
    const decl = ENTITY_DECLARATION.exec(s);
    if (!decl) return 'entity declaration not understood';
    if (decl[1]) return 'parameter entity declared';
    if (decl[2]) return 'external entity declared';
    const value = decl[4];
    if (value.length > MAX_ENTITY_VALUE) return 'entity value too long';
    if (/[&%]/.test(value.replace(CHARACTER_REFERENCE, ''))) return 'entity refers to another entity';
  }
  return '';
}

// ---- link previews ----

const PREVIEW_BLOCKS = new Map([
  ['h1', 'h3'], ['h2', 'h3'], ['h3', 'h3'], ['h4', 'h3'], ['h5', 'h3'], ['h6', 'h3'],
  ['p', 'p'], ['div', 'p'], ['aside', 'p'], ['section', 'p'], ['dd', 'p'], ['dt', 'p'],
  ['blockquote', 'blockquote'], ['li', 'li'], ['pre', 'pre'],
]);
const PREVIEW_INLINE = new Map([['em', 'em'], ['i', 'i'], ['strong', 'strong'], ['b', 'b']]);
const SKIPPED = new Set(['script', 'style', 'head', 'svg', 'math', 'img', 'video', 'audio', 'object', 'iframe']);

export function escapeHtml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// A simplified copy of `root` made of the few tags the host's preview understands; text is
// escaped, so nothing of the book's markup survives except those tags.
export function simplifyHtml(root, maxChars = LIMITS.previewHtml) {
  let out = '';
  let textChars = 0;
  let truncated = false;
  const openBlocks = [];
  const walk = (node) => {
    if (truncated) return;
    if (node.nodeType === 3) {
      const text = String(node.nodeValue || '').replace(/\s+/g, ' ');
      const room = maxChars - textChars;
      if (text.length > room) {
        out += escapeHtml(cutText(text, room));
        textChars = maxChars;
        truncated = true;
        return;
      }
      out += escapeHtml(text);
      textChars += text.length;
      return;
    }
    if (node.nodeType !== 1) return;
    const name = String(node.localName || node.nodeName || '').toLowerCase();
    if (SKIPPED.has(name)) return;
    if (name === 'br') {
      out += '<br/>';
      return;
    }
    const block = PREVIEW_BLOCKS.get(name);
    const inline = PREVIEW_INLINE.get(name);
    // Block tags do not nest in the preview: an inner block closes the outer one.
    const emitBlock = block && !(block === 'p' && openBlocks.length > 0);
    if (emitBlock) {
      if (openBlocks.length > 0) out += `</${openBlocks[openBlocks.length - 1]}>`;
      out += `<${block}>`;
      openBlocks.push(block);
    } else if (inline) {
      out += `<${inline}>`;
    }
    for (const child of Array.from(node.childNodes || [])) walk(child);
    if (emitBlock) {
      openBlocks.pop();
      out += `</${block}>`;
      if (openBlocks.length > 0) out += `<${openBlocks[openBlocks.length - 1]}>`;
    } else if (inline) {
      out += `</${inline}>`;
    }
  };
  walk(root);
  for (let i = openBlocks.length - 1; i >= 0; i -= 1) out += `</${openBlocks[i]}>`;
  return { html: out.replace(/<(p|h3|li|blockquote|pre)>\s*<\/\1>/g, ''), truncated };
}

const INLINE_TARGETS = new Set(['a', 'span', 'sup', 'sub', 'em', 'i', 'b', 'strong', 'small']);

// The element to excerpt for a link target: footnote anchors are usually inline and empty,
// so their nearest block carries the note's text.
export function previewRoot(element) {
  let node = element;
  while (node && node.nodeType === 1) {
    const name = String(node.localName || node.nodeName || '').toLowerCase();
    const text = String(node.textContent || '').trim();
    if (name === 'body') return node;
    if (!INLINE_TARGETS.has(name) && text.length > 0) return node;
    node = node.parentNode;
  }
  return element;
}

// ---- full-text search ----

// Lower-cases one character at a time, keeping those whose lower case has another length,
// so offsets in the folded text match offsets in the original.
export function foldCase(text) {
  let out = '';
  for (const ch of text) {
    const lower = ch.toLowerCase();
    out += lower.length === ch.length ? lower : ch;
  }
  return out;
}

export function normalizeQuery(query) {
  return typeof query === 'string' ? query.trim().slice(0, 200) : '';
}

// Finds `query` across consecutive text segments (the text nodes of one chapter), also where
// a match spans several nodes. Positions are given as (segment, offset) pairs.
export function findMatches(segments, query, { max = LIMITS.searchResults, radius = 40 } = {}) {
  const q = foldCase(normalizeQuery(query));
  if (!q) return [];
  const starts = [];
  let full = '';
  for (const s of segments) {
    starts.push(full.length);
    full += s;
  }
  const folded = foldCase(full);
  const locate = (pos, isEnd) => {
    let i = starts.length - 1;
    while (i > 0 && (starts[i] > pos || (isEnd && starts[i] === pos))) i -= 1;
    return { segment: i, offset: pos - starts[i] };
  };
  const matches = [];
  let from = 0;
  while (matches.length < max) {
    const at = folded.indexOf(q, from);
    if (at < 0) break;
    const end = at + q.length;
    matches.push({ start: locate(at, false), end: locate(end, true), excerpt: excerptAround(full, at, end, radius) });
    from = end;
  }
  return matches;
}

export function excerptAround(text, start, end, radius = 40) {
  const from = Math.max(0, start - radius);
  const to = Math.min(text.length, end + radius);
  const body = text.slice(from, to).replace(/\s+/g, ' ').trim();
  return `${from > 0 ? '…' : ''}${body}${to < text.length ? '…' : ''}`;
}
