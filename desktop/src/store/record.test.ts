import { describe, expect, it } from 'vitest';

import { canonicalJson } from './canonical';
import {
  type ChangeEntry,
  changesNotIn,
  isDeleted,
  latestStamp,
  mergeRecords,
  recordFromChanges,
  type StoreRecord,
  validateRecord,
  withChanges,
  withDeleted,
} from './record';

const T1 = '001740000000001-0000-devA';
const T2 = '001740000000002-0000-devB';
const T3 = '001740000000003-0000-devA';

function item(fields: StoreRecord['fields'], extra: Partial<StoreRecord> = {}): StoreRecord {
  return { format: 1, id: 'abc', kind: 'item', fields, ...extra };
}

describe('validating records', () => {
  it.each([
    [null, 'a record is a JSON object'],
    [[], 'a record is a JSON object'],
    ['item', 'a record is a JSON object'],
    [{ id: '', kind: 'item', format: 1, fields: {} }, 'a record needs an id'],
    [{ id: 'a', kind: 7, format: 1, fields: {} }, 'a record needs a kind'],
    [{ id: 'a', kind: 'item', format: '1', fields: {} }, 'a record needs a format number'],
    [{ id: 'a', kind: 'item', format: 1, fields: [] }, 'a record needs fields'],
    [{ id: 'a', kind: 'item', format: 1, fields: null }, 'a record needs fields'],
    [{ id: 'a', kind: 'item', format: 1, fields: { name: { t: T1 } } }, 'field "name" has no valid stamp'],
    [{ id: 'a', kind: 'item', format: 1, fields: { name: { v: 1, t: 'soon' } } }, 'field "name" has no valid stamp'],
    [{ id: 'a', kind: 'item', format: 1, fields: { name: { v: 1, t: T1 }, size: { v: 2 } } }, 'field "size" has no valid stamp'],
    [{ id: 'a', kind: 'item', format: 1, fields: { name: { v: 1, t: T1 }, size: { v: 2, t: `${T1} ` } } }, 'field "size" has no valid stamp'],
    [{ id: 'a', kind: 'item', format: 1, fields: {}, deleted: { v: true } }, 'the delete marker has no valid stamp'],
    [{ id: 'a', kind: 'item', format: 1, fields: {}, deleted: null }, 'the delete marker has no valid stamp'],
  ])('refuses %j with "%s"', (value, message) => {
    expect(() => validateRecord(value)).toThrow(message);
  });

  it('accepts null values, extra members and extra members of stamped values', () => {
    const value = { id: 'a', kind: 'item', format: 2, fields: { name: { v: null, t: T1, by: 'x' } }, note: [1] };
    expect(validateRecord(value)).toBe(value);
  });
});

describe('merging records', () => {
  it('keeps the later stamp of each field, whichever copy holds it', () => {
    const a = item({ name: { v: 'old', t: T1 }, color: { v: 'red', t: T3 } });
    const b = item({ name: { v: 'new', t: T2 }, size: { v: 3, t: T1 } });
    const expected = { name: { v: 'new', t: T2 }, color: { v: 'red', t: T3 }, size: { v: 3, t: T1 } };
    expect(mergeRecords(a, b).fields).toEqual(expected);
    expect(canonicalJson(mergeRecords(b, a))).toBe(canonicalJson(mergeRecords(a, b)));
  });

  it('keeps the first copy on equal stamps', () => {
    const a = item({ name: { v: 'mine', t: T1 } });
    const b = item({ name: { v: 'theirs', t: T1 } });
    expect(mergeRecords(a, b).fields.name!.v).toBe('mine');
    expect(mergeRecords(b, a).fields.name!.v).toBe('theirs');
  });

  it('decides deletion by the later marker', () => {
    const deleted = item({}, { deleted: { v: true, t: T1 } });
    const restored = item({}, { deleted: { v: false, t: T2 } });
    expect(isDeleted(mergeRecords(deleted, restored))).toBe(false);
    expect(isDeleted(mergeRecords(restored, deleted))).toBe(false);
    expect(mergeRecords(item({}), item({}))).not.toHaveProperty('deleted');
  });

  it('carries extra members, the newer copy winning, and takes the greater format', () => {
    const older = item({ name: { v: 'a', t: T1 } }, { note: 'old', only: 1 });
    const newer = item({ name: { v: 'b', t: T2 } }, { format: 2, note: 'new' });
    for (const merged of [mergeRecords(older, newer), mergeRecords(newer, older)]) {
      expect(merged).toMatchObject({ format: 2, note: 'new', only: 1 });
    }
  });

  it('refuses copies of different records', () => {
    expect(() => mergeRecords(item({}), { ...item({}), id: 'xyz' })).toThrow('cannot merge records with different ids');
    expect(() => mergeRecords(item({}), { ...item({}), kind: 'preset' })).toThrow(
      'cannot merge records of different kinds',
    );
  });

  it('treats a field named __proto__ as an ordinary field', () => {
    const a = validateRecord(JSON.parse(`{"id":"a","kind":"item","format":1,"fields":{"__proto__":{"v":1,"t":"${T2}"}}}`));
    const b = validateRecord(JSON.parse(`{"id":"a","kind":"item","format":1,"fields":{"x":{"v":1,"t":"${T1}"}}}`));
    const merged = mergeRecords(b, a);
    expect(Object.keys(merged.fields).sort()).toEqual(['__proto__', 'x']);
    expect(canonicalJson(merged)).toContain('"__proto__": {');
  });
});

describe('changes', () => {
  const entries: ChangeEntry[] = [
    { id: 'abc', kind: 'item', field: 'name', v: 'late', t: T3 },
    { id: 'abc', kind: 'item', field: 'name', v: 'early', t: T1 },
    { id: 'abc', kind: 'item', field: 'deleted', v: true, t: T2 },
    { id: 'other', kind: 'item', field: 'name', v: 'x', t: T3 },
  ];

  it('rebuild a record from entries, the later stamp of each field winning', () => {
    expect(recordFromChanges('abc', 'item', entries)).toEqual({
      format: 1,
      id: 'abc',
      kind: 'item',
      fields: { name: { v: 'late', t: T3 } },
      deleted: { v: true, t: T2 },
    });
  });

  it('find the entries a record lacks or holds under an earlier stamp', () => {
    const record = item({ name: { v: 'late', t: T3 } }, { deleted: { v: false, t: T1 } });
    expect(changesNotIn(record, entries)).toEqual([entries[2]]);
    expect(changesNotIn(item({}), entries)).toEqual(entries.slice(0, 3));
  });

  it('stamp every field of one change with one stamp and keep the rest', () => {
    const record = withChanges(item({ keep: { v: 1, t: T1 } }), { a: 1, b: null }, T2);
    expect(record.fields).toEqual({ keep: { v: 1, t: T1 }, a: { v: 1, t: T2 }, b: { v: null, t: T2 } });
    expect(latestStamp(withDeleted(record, true, T3))).toBe(T3);
    expect(latestStamp(item({}))).toBeUndefined();
  });
});

describe('canonical JSON', () => {
  it('sorts members at every depth, index-like names first, and ends in a line feed', () => {
    const text = canonicalJson({ fields: { b: { v: [{ z: 1, a: 2 }], t: T1 } }, format: 1, deleted: {}, 10: 0, 2: 0, '01': 0 });
    expect(text).toBe(
      [
        '{',
        '  "2": 0,',
        '  "10": 0,',
        '  "01": 0,',
        '  "deleted": {},',
        '  "fields": {',
        '    "b": {',
        `      "t": "${T1}",`,
        '      "v": [',
        '        {',
        '          "a": 2,',
        '          "z": 1',
        '        }',
        '      ]',
        '    }',
        '  },',
        '  "format": 1',
        '}',
        '',
      ].join('\n'),
    );
  });

  it('writes numbers shortest and strings minimally escaped', () => {
    expect(canonicalJson({ a: [0.1, 1e21, 1e20, -0, 5e-7, 'é"\\\n\u0001', []] })).toBe(
      '{\n  "a": [\n    0.1,\n    1e+21,\n    100000000000000000000,\n    0,\n    5e-7,\n    "é\\"\\\\\\n\\u0001",\n    []\n  ]\n}\n',
    );
  });

  it('is the same text for the same data in another member order', () => {
    const a = { id: 'x', kind: 'item', format: 1, fields: { n: { v: 1, t: T1 }, m: { t: T2, v: 2 } } };
    const b = { fields: { m: { v: 2, t: T2 }, n: { t: T1, v: 1 } }, format: 1, kind: 'item', id: 'x' };
    expect(canonicalJson(a)).toBe(canonicalJson(b));
  });
});
