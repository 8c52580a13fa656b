// The settings section "Costs": the price of filament per kilogram that Stats prices prints with.

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { saveCostPerKg } from '../printRecords/librarySettings';
import { moneyText, parsePrice, PRICE_PROBLEM } from '../printRecords/prices';
import { SettingField, SettingsSection } from '../ui/SettingsSection';

export function CostsSection({ readOnly }: { readOnly: boolean }) {
  const { libraryStore } = useLibrary();
  const { costs } = useLibraryData();
  return (
    <SettingsSection heading="Costs" testId="costs">
      <SettingField
        id="cost-per-kg"
        label="Filament cost per kg"
        placeholder="e.g. 24.99"
        now={`Now ${moneyText(costs.materialCostPerKg)}. Stats prices prints from their logged grams.`}
        readOnly={readOnly}
        onSave={async (text) => {
          const price = parsePrice(text);
          if (price === null) throw new Error(PRICE_PROBLEM);
          await saveCostPerKg(libraryStore, price);
          return `Saved: ${moneyText(price)} per kg.`;
        }}
      />
    </SettingsSection>
  );
}
