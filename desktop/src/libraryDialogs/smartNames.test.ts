import { describe, expect, it } from 'vitest';

import { testItem } from '../records/testing/testItems';
import { smartName, smartNames } from './smartNames';

const propose = (displayName: string) => {
  const proposal = smartName(testItem({ displayName }));
  return proposal && [proposal.proposed, proposal.reason, proposal.confidence];
};

describe('smartName', () => {
  it.each([
    ['Cool_Vase_v2 (final)-1234567', 'Cool Vase — V2', 'Removed a download ID, removed a production marker, cleaned separators, preserved the version.', 'high'],
    ['%5BFixed%5D Holder', 'Holder', 'Decoded the download name, removed a production marker.', 'high'],
    ['usb-c_cable_holder', 'USB-C Cable Holder', 'Cleaned separators.', 'high'],
    ['Phone Stand Rev 3', 'Phone Stand — Rev 3', 'Preserved the version.', 'high'],
    ['Benchy Benchy', 'Benchy', 'Collapsed repeated words.', 'high'],
    ['Cool Vase Model', 'Cool Vase', 'Normalized capitalization.', 'review'],
    ['cable clip', 'Cable Clip', 'Normalized capitalization.', 'review'],
    ['%00Vase', 'Vase', 'Decoded the download name.', 'high'],
    ['Gear%0A%7F%C2%9F Box', 'Gear Box', 'Decoded the download name.', 'high'],
    ['Bracket - Left', 'Bracket Left', 'Cleaned separators.', 'high'],
    ['Spool Holder Final Copy 2', 'Spool Holder', 'Removed a production marker.', 'high'],
    ['desk knob version 1.2.3 [Print Ready]', 'Desk Knob — V1.2.3', 'Removed a production marker, preserved the version.', 'high'],
    ['Hinge (presupported) revision-4', 'Hinge — Rev 4', 'Removed a production marker, preserved the version.', 'high'],
    ['Clamp%E0%A4%A Model Files', 'Clamp%E0%A4%A', 'Removed a production marker.', 'high'],
  ])('proposes for %s', (name, proposed, reason, confidence) => {
    expect(propose(name)).toEqual([proposed, reason, confidence]);
  });

  it.each([
    ['an already tidy name', 'Cable Clip'],
    ['a tidy name with its version', 'Cool Vase — V2'],
    ['a word with an inner hyphen', 'USB-C Hub'],
    ['a name that is only white space', '   '],
    ['a name that is only a marker', '[final]'],
    ['a name that is only a download id', '1234567'],
  ])('proposes nothing for %s', (_, name) => {
    expect(propose(name)).toBeNull();
  });

  it('never proposes a control character', () => {
    for (const name of ['%00', '%01Part%1F', 'a%7F_b', '%2500Vase']) {
      const proposed = smartName(testItem({ displayName: name }))?.proposed ?? '';
      expect(proposed).not.toMatch(/[\u0000-\u001f\u007f-\u009f]/);
    }
  });
});

describe('smartNames', () => {
  it('keeps the models that have a proposal, in the given order', () => {
    const items = ['b_part', 'Tidy', 'a_part'].map((displayName) => testItem({ displayName }));
    expect(smartNames(items).map((proposal) => [proposal.item, proposal.proposed])).toEqual([
      [items[0], 'B Part'],
      [items[2], 'A Part'],
    ]);
  });
});
