import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const html = readFileSync(new URL('../src/index.html', import.meta.url), 'utf8');

describe('index.html', () => {
  test('loads JSZip before epub.js and then every kernel as a module, in order', () => {
    const scripts = [...html.matchAll(/<script([^>]*)src="([^"]+)"/g)].map((m) => [m[2], /type="module"/.test(m[1])]);
    assert.deepEqual(scripts, [
      ['jszip.min.js', false], ['epub.min.js', false],
      ['kernel.01-core.js', true], ['kernel.02-content.js', true], ['kernel.03-pagetable.js', true],
      ['kernel.04-rendition.js', true], ['kernel.05-highlights.js', true], ['kernel.06-turn.js', true],
      ['kernel.07-selection.js', true], ['kernel.08-touch.js', true],
    ]);
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, 'no inline script');
  });

  test('allows only its own scripts', () => {
    const csp = /http-equiv="Content-Security-Policy" content="([^"]+)"/.exec(html)[1];
    const scriptSrc = csp.split(';').map((d) => d.trim()).find((d) => d.startsWith('script-src'));
    assert.equal(scriptSrc, "script-src 'self'");
    assert.match(csp, /object-src 'none'/);
  });
});
