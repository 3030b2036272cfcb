// Highlights: the drawn set keyed by id, their look, hit testing of clicks, anchor checks and
// the chapter-end thought entries.

import { LIMITS } from './kernel.01-core.js';

export const HIGHLIGHT_COLORS = Object.freeze({
  red: '#E05344', purple: '#9C77DC', blue: '#4A90E2', green: '#4EBA75', yellow: '#ECA542',
});
const TYPES = new Set(['straight', 'wavy', 'marker']);
const STYLE_TO_MARKER = { yellow: 'yellow', blue: 'blue', green: 'green' };

// One entry as the host sends it (object form or the eight positional values), or null when
// it cannot be drawn.
export function normalizeHighlight(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const { id, cfiRange } = raw;
  if (typeof id !== 'string' || !id || typeof cfiRange !== 'string' || !cfiRange || cfiRange.length > LIMITS.cfi) return null;
  return {
    id,
    cfiRange,
    style: typeof raw.style === 'string' ? raw.style : 'underline',
    type: typeof raw.type === 'string' ? raw.type : '',
    color: typeof raw.color === 'string' ? raw.color : '',
    text: typeof raw.text === 'string' ? raw.text : '',
    note: typeof raw.note === 'string' ? raw.note : null,
    origin: typeof raw.origin === 'string' ? raw.origin : 'manual',
  };
}

export function highlightFromArgs(args) {
  const [id, cfiRange, style, type, color, text, note, origin] = args;
  return normalizeHighlight({ id, cfiRange, style, type, color, text, note, origin });
}

// How an entry is drawn. Type and colour decide; the older `style` hint only fills in for
// an unknown type.
export function decorationFor(entry) {
  let kind;
  let colorName = HIGHLIGHT_COLORS[entry.color] ? entry.color : null;
  if (TYPES.has(entry.type)) {
    kind = entry.type === 'straight' ? 'underline' : entry.type;
  } else if (STYLE_TO_MARKER[entry.style]) {
    kind = 'marker';
    colorName = colorName || STYLE_TO_MARKER[entry.style];
  } else {
    kind = 'underline';
  }
  return { kind, color: HIGHLIGHT_COLORS[colorName || 'yellow'] };
}

// Chapter anchors carry no text and are shown as chapter-end entries, not drawn in the text.
export function isDrawable(entry) {
  return entry.origin !== 'chapter';
}

// The drawn highlights. A highlight replaces the drawing with its own id and any other
// drawing of the very same range, so restyling never leaves a second mark behind.
export class HighlightRegistry {
  constructor() {
    this.byId = new Map();
  }

  // Stores `entry`; returns the entries whose drawings must go.
  put(entry) {
    const gone = [];
    const old = this.byId.get(entry.id);
    if (old) gone.push(old);
    for (const [id, e] of this.byId) {
      if (id !== entry.id && e.cfiRange === entry.cfiRange) {
        gone.push(e);
        this.byId.delete(id);
      }
    }
    this.byId.delete(entry.id);
    this.byId.set(entry.id, entry);
    return gone;
  }

  remove(cfiRange, id) {
    const gone = [];
    for (const [key, e] of this.byId) {
      if (key === id || e.cfiRange === cfiRange) {
        gone.push(e);
        this.byId.delete(key);
      }
    }
    return gone;
  }

  replaceAll(entries) {
    const gone = [...this.byId.values()];
    this.byId.clear();
    for (const e of entries) this.put(e);
    return gone;
  }

  entries() {
    return [...this.byId.values()];
  }
}

// The id of the highlight under (x, y), the one drawn last winning; rects per id in the same
// coordinates as the point.
export function hitTest(rectsById, x, y, slop = 2) {
  let hit = null;
  for (const [id, rects] of rectsById) {
    for (const r of rects) {
      if (x >= r.left - slop && x <= r.right + slop && y >= r.top - slop && y <= r.bottom + slop) {
        hit = id;
        break;
      }
    }
  }
  return hit;
}

export function compareText(text) {
  return String(text || '').replace(/[\s\u200b-\u200d\ufeff]+/g, '');
}

// Whether a stored highlight still lands on its text. `rangeText` is the text found at the
// CFI (null when the CFI did not resolve).
export function judgeAnchor({ parsed, sectionFound, rangeText, expectedText }) {
  if (!parsed) return { ok: false, reason: 'invalid_cfi' };
  if (!sectionFound) return { ok: false, reason: 'section_missing' };
  if (rangeText == null) return { ok: false, reason: 'range_not_found' };
  const expected = compareText(expectedText);
  if (expected && compareText(rangeText) !== expected) return { ok: false, reason: 'text_mismatch' };
  return { ok: true, reason: 'ok' };
}

// cfi → count of notes, from the host's chapter entries.
export function chapterEntryCounts(list) {
  const counts = new Map();
  for (const item of Array.isArray(list) ? list : []) {
    if (!item || typeof item.cfi !== 'string' || !item.cfi) continue;
    const count = Math.trunc(Number(item.count));
    if (count >= 1) counts.set(item.cfi, (counts.get(item.cfi) || 0) + count);
  }
  return counts;
}

export function chapterEntryLabel(count) {
  return count > 0 ? `本章想法 · ${count}` : '写本章想法';
}

const WAVE_SVG = (color) => `url("data:image/svg+xml,${encodeURIComponent(
  `<svg xmlns='http://www.w3.org/2000/svg' width='6.4' height='4'><path d='M0 2 Q1.6 0.6 3.2 2 T6.4 2' fill='none' stroke='${color}' stroke-width='1.2'/></svg>`,
)}")`;

// CSS of one drawn rectangle of a highlight. The layer lies under the chapter's transparent
// frame, so markers tint the paper and never cover the glyphs.
export function rectStyle(decoration, rect) {
  const base = `position:absolute;left:${rect.left}px;top:${rect.top}px;width:${rect.width}px;height:${rect.height}px;pointer-events:none;`;
  if (decoration.kind === 'marker') return `${base}background:${decoration.color}59;border-radius:2px;`;
  if (decoration.kind === 'wavy') return `${base}background:${WAVE_SVG(decoration.color)} repeat-x left bottom;`;
  return `${base}border-bottom:2px solid ${decoration.color};box-sizing:border-box;`;
}
