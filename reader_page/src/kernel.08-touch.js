// Clicks on the text: what a plain tap means, which links leave the book, and which clicks
// are the end of a selection drag rather than a tap.

// A press that moves further than this, or lasts longer, selects text instead of tapping.
export const TAP_SLOP = 8;
export const TAP_MAX_MS = 600;

// The action of a plain tap at `x` of a page `width` wide: the outer 30 % of either side turn
// the page in paginated mode; everything else, and every tap in scroll mode, asks for the menu.
export function classifyTap({ x, width, turnMode }) {
  if (turnMode === 'scroll' || !(width > 0)) return 'menu';
  if (x < width * 0.3) return 'prev';
  if (x > width * 0.7) return 'next';
  return 'menu';
}

// The page turn a key asks for while the page holds the keyboard focus, or null:
// the window's own bindings never see keys the web view keeps for itself.
export function pageKeyOf({ key, shiftKey, ctrlKey, altKey, metaKey, target }) {
  if (ctrlKey || altKey || metaKey) return null;
  const tag = target && target.tagName ? String(target.tagName).toUpperCase() : '';
  if ((target && target.isContentEditable) || tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return null;
  if (key === 'ArrowLeft' || key === 'PageUp' || (key === ' ' && shiftKey)) return 'prev';
  if (key === 'ArrowRight' || key === 'PageDown' || key === ' ') return 'next';
  return null;
}

export function isTap(down, up) {
  if (!down || !up) return false;
  const moved = Math.hypot(up.x - down.x, up.y - down.y);
  return moved <= TAP_SLOP && up.time - down.time <= TAP_MAX_MS;
}

// "external" for links that leave the book (any scheme such as http, https or mailto),
// "internal" for links to another place of the book, "none" for links that do nothing.
export function linkKind(href) {
  const h = String(href || '').trim();
  if (!h || h === '#') return 'none';
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(h);
  if (!scheme) return 'internal';
  const name = scheme[1].toLowerCase();
  if (name === 'javascript' || name === 'data' || name === 'blob' || name === 'about') return 'none';
  return 'external';
}

// The book-relative target of an internal link written in the chapter `sectionHref`:
// "../Text/notes.xhtml#n1" read in "OEBPS/Text/ch1.xhtml" gives "OEBPS/Text/notes.xhtml#n1".
export function resolveInternalHref(sectionHref, href) {
  // A base of a special scheme: the web engine resolves nothing against one it does not know.
  const base = new URL(String(sectionHref || ''), 'http://wrenly-book.invalid/');
  const url = new URL(String(href).trim(), base);
  const path = decodeURIComponent(url.pathname.replace(/^\/+/, ''));
  return url.hash ? `${path}${url.hash}` : path;
}
