import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { BookAssembler, decodeBase64, MAX_BOOK_BYTES } from '../src/kernel.04-rendition.js';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

describe('book transfer', () => {
  test('assembles the chunks in order', () => {
    const a = new BookAssembler();
    a.begin(5);
    a.append(b64([1, 2, 3]));
    a.append(b64([4, 5]));
    assert.deepEqual([...new Uint8Array(a.finish())], [1, 2, 3, 4, 5]);
  });

  test('an empty book is begun and finished without chunks', () => {
    const a = new BookAssembler();
    a.begin(0);
    assert.equal(a.finish().byteLength, 0);
  });

  test('refuses transfers that do not add up', () => {
    const cases = [
      ['more bytes than announced', (a) => { a.begin(2); a.append(b64([1, 2, 3])); }, /exceed/],
      ['fewer bytes than announced', (a) => { a.begin(4); a.append(b64([1])); a.finish(); }, /incomplete/],
      ['chunks before the start', (a) => a.append(b64([1])), /before beginBookBytes/],
      ['a finish before the start', (a) => a.finish(), /before beginBookBytes/],
      ['a length that is no size', (a) => a.begin(-1), /invalid book length/],
      ['a book over the size limit', (a) => a.begin(MAX_BOOK_BYTES + 1), /too large/],
      ['a chunk that is not base64', (a) => { a.begin(3); a.append('%%%'); }, /./],
    ];
    for (const [name, run, error] of cases) assert.throws(() => run(new BookAssembler()), error, name);
  });

  test('a second book replaces the first', () => {
    const a = new BookAssembler();
    a.begin(1);
    a.append(b64([9]));
    a.finish();
    a.begin(2);
    a.append(b64([7, 8]));
    assert.deepEqual([...new Uint8Array(a.finish())], [7, 8]);
  });

  test('decodes standard base64 with padding', () => {
    assert.deepEqual([...decodeBase64('AAEC/w==')], [0, 1, 2, 255]);
  });
});
