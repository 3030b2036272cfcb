// Text selection: its geometry in the web view's coordinates, the session and revision that
// let the host drop stale reports, and the moving of either end while the host's handles are
// dragged.

import { cutText, LIMITS } from './kernel.01-core.js';

export const DEFAULT_LINE_HEIGHT = 24;

function visibleIn(point, viewport) {
  return point.x >= 0 && point.x <= viewport.width && point.y >= 0 && point.y <= viewport.height;
}

// Rect and handle points of a selection. `clientRects` are the range's rects inside its
// chapter frame, `frame` is that frame's position in the web view. In paginated mode a range
// can run into columns that are off screen: the box is then made of the visible rects, and
// a handle off screen is reported as not visible.
export function selectionGeometry(clientRects, frame, viewport) {
  const rects = Array.from(clientRects || [])
    .filter((r) => r && (r.width > 0 || r.height > 0))
    .map((r) => ({ left: r.left + frame.left, top: r.top + frame.top, right: r.right + frame.left, bottom: r.bottom + frame.top }));
  if (rects.length === 0) return null;
  const onScreen = rects.filter((r) => r.right > 0 && r.left < viewport.width && r.bottom > 0 && r.top < viewport.height);
  const boxRects = onScreen.length > 0 ? onScreen : rects;
  const left = Math.min(...boxRects.map((r) => r.left));
  const top = Math.min(...boxRects.map((r) => r.top));
  const right = Math.max(...boxRects.map((r) => r.right));
  const bottom = Math.max(...boxRects.map((r) => r.bottom));
  const first = rects[0];
  const last = rects[rects.length - 1];
  const startPoint = { x: first.left, y: first.bottom, lineHeight: (first.bottom - first.top) || DEFAULT_LINE_HEIGHT };
  const endPoint = { x: last.right, y: last.bottom, lineHeight: (last.bottom - last.top) || DEFAULT_LINE_HEIGHT };
  startPoint.visible = visibleIn(startPoint, viewport);
  endPoint.visible = visibleIn(endPoint, viewport);
  return { rect: { left, top, width: right - left, height: bottom - top }, startPoint, endPoint };
}

// A selection gesture is one session; its reports carry a revision that rises across the
// whole page life, so the host can tell a late report of an older gesture from a fresh one.
export class SelectionSessions {
  constructor(makeId) {
    this.makeId = makeId;
    this.sessionId = null;
    this.revision = 0;
  }

  get active() {
    return this.sessionId != null;
  }

  next() {
    if (this.sessionId == null) this.sessionId = this.makeId();
    this.revision += 1;
    return { sessionId: this.sessionId, revision: this.revision };
  }

  end() {
    this.sessionId = null;
  }
}

export function contextAround(before, after, size = 32) {
  const b = String(before || '').replace(/\s+/g, ' ');
  const a = String(after || '').replace(/\s+/g, ' ');
  return { prefix: b.slice(Math.max(0, b.length - size)), suffix: a.slice(0, size) };
}

// The selection message body (without session fields).
export function selectionPayload({ text, cfiRange, prefix, suffix, geometry }) {
  return {
    text: cutText(String(text || '').trim(), LIMITS.selectionText),
    cfiRange,
    prefix,
    suffix,
    rect: geometry.rect,
    startPoint: geometry.startPoint,
    endPoint: geometry.endPoint,
  };
}

// The ends of a range after one end moved to `moving`: `fixed` stays, and when the moving end
// crossed it the two swap roles. `compare(a, b)` is negative when a lies before b.
export function orderedEnds(fixed, moving, compare) {
  return compare(moving, fixed) <= 0 ? { start: moving, end: fixed } : { start: fixed, end: moving };
}

// Caret position under a point of a chapter document, in either browser dialect.
export function caretAt(doc, x, y) {
  if (typeof doc.caretPositionFromPoint === 'function') {
    const p = doc.caretPositionFromPoint(x, y);
    return p ? { node: p.offsetNode, offset: p.offset } : null;
  }
  if (typeof doc.caretRangeFromPoint === 'function') {
    const r = doc.caretRangeFromPoint(x, y);
    return r ? { node: r.startContainer, offset: r.startOffset } : null;
  }
  return null;
}

function comparePoints(doc) {
  return (a, b) => {
    const r = doc.createRange();
    r.setStart(a.node, a.offset);
    return r.comparePoint(b.node, b.offset) * -1;
  };
}

// Moves one end of the current selection while the host drags a handle.
export class HandleDrag {
  constructor() {
    this.state = null;
  }

  start(which, contents) {
    const sel = contents.window.getSelection();
    if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return false;
    const range = sel.getRangeAt(0).cloneRange();
    const fixed = which === 'start'
      ? { node: range.endContainer, offset: range.endOffset }
      : { node: range.startContainer, offset: range.startOffset };
    this.state = { which, contents, original: range, fixed };
    return true;
  }

  get active() {
    return this.state != null;
  }

  // (x, y) inside the chapter frame. Returns the new range, or null when nothing moved.
  update(x, y) {
    if (!this.state) return null;
    const { contents, fixed } = this.state;
    const doc = contents.document;
    const caret = caretAt(doc, x, y);
    if (!caret || !doc.body.contains(caret.node)) return null;
    const ends = orderedEnds(fixed, caret, comparePoints(doc));
    const range = doc.createRange();
    range.setStart(ends.start.node, ends.start.offset);
    range.setEnd(ends.end.node, ends.end.offset);
    if (range.collapsed) return null;
    const sel = contents.window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    return range;
  }

  finish() {
    const state = this.state;
    this.state = null;
    return state;
  }

  cancel() {
    const state = this.finish();
    if (!state) return null;
    const sel = state.contents.window.getSelection();
    sel.removeAllRanges();
    sel.addRange(state.original);
    return state;
  }
}
