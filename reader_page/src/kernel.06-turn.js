// Page turning: whole pages in paginated mode, a screenful at a time in scroll mode.

// Scroll mode keeps one line of the previous screen in view so the reader does not lose
// the thread.
const SCROLL_OVERLAP = 0.9;

export function scrollTarget({ scrollTop, viewportHeight, contentHeight }, direction) {
  const step = Math.max(1, Math.floor(viewportHeight * SCROLL_OVERLAP));
  const max = Math.max(0, contentHeight - viewportHeight);
  const next = direction === 'next' ? scrollTop + step : scrollTop - step;
  return Math.min(max, Math.max(0, next));
}

// The screenful number of a scroll position, counted from 1, as "location" reports it.
export function scrollPageNumber(scrollTop, viewportHeight) {
  if (!(viewportHeight > 0)) return 0;
  return Math.floor(Math.max(0, scrollTop) / (viewportHeight * SCROLL_OVERLAP)) + 1;
}

// Turns a page of `rendition` (epub.js). In scroll mode the chapter scrolls by a screenful and
// only a turn at its very end or start moves to the next or previous chapter.
export function turnPage(rendition, direction) {
  const scrolled = rendition.settings && String(rendition.settings.flow).startsWith('scrolled');
  const container = rendition.manager && rendition.manager.container;
  if (scrolled && container) {
    const top = scrollTarget({
      scrollTop: container.scrollTop,
      viewportHeight: container.clientHeight,
      contentHeight: container.scrollHeight,
    }, direction);
    if (Math.abs(top - container.scrollTop) >= 1) {
      container.scrollTo({ top, behavior: 'auto' });
      return Promise.resolve();
    }
  }
  return direction === 'next' ? rendition.next() : rendition.prev();
}

// Mouse-wheel page turns in paginated mode: small wheel steps add up to one turn, and after a
// turn the wheel must pause before it turns again, so one flick of a free-spinning wheel or a
// touchpad's coasting turns a single page.
export class WheelTurner {
  constructor({ threshold = 60, quietMs = 200 } = {}) {
    this.threshold = threshold;
    this.quietMs = quietMs;
    this.sum = 0;
    this.locked = false;
    this.lastEvent = -Infinity;
  }

  // 'next', 'prev' or null for one wheel event of `deltaY` pixels at `time` ms.
  feed(deltaY, time) {
    if (time - this.lastEvent > this.quietMs) {
      this.sum = 0;
      this.locked = false;
    }
    this.lastEvent = time;
    if (this.locked) return null;
    this.sum += deltaY;
    if (Math.abs(this.sum) < this.threshold) return null;
    const direction = this.sum > 0 ? 'next' : 'prev';
    this.sum = 0;
    this.locked = true;
    return direction;
  }
}
