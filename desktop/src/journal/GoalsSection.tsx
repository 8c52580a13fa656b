// The settings section "Goals and budget": the weekly print goal and the monthly filament budget.

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { saveMonthlyBudget, saveWeeklyGoal } from '../printRecords/librarySettings';
import { moneyText, parsePrice, parseWeeklyGoal, PRICE_PROBLEM } from '../printRecords/prices';
import { countText } from '../ui/countText';
import { SettingField, SettingsSection } from '../ui/SettingsSection';

const prints = (count: number) => countText(count, 'print', 'prints');

export function GoalsSection({ readOnly }: { readOnly: boolean }) {
  const { libraryStore } = useLibrary();
  const { goals } = useLibraryData();
  return (
    <SettingsSection heading="Goals and budget" testId="goals">
      <SettingField
        id="weekly-goal"
        label="Weekly print goal"
        placeholder="Such as 3"
        now={
          goals.weeklyGoal === 0
            ? 'Off. A goal shows a meter in the toolbar.'
            : `Now ${prints(goals.weeklyGoal)} a week, with a meter in the toolbar. 0 turns it off.`
        }
        readOnly={readOnly}
        onSave={async (text) => {
          const goal = parseWeeklyGoal(text);
          if (goal === null) throw new Error('Type a whole number of prints, such as 3, or 0 to turn the goal off.');
          await saveWeeklyGoal(libraryStore, goal);
          return goal === 0 ? 'Saved: the weekly goal is off.' : `Saved: ${prints(goal)} a week.`;
        }}
      />
      <SettingField
        id="monthly-budget"
        label="Monthly filament budget"
        placeholder="Such as 40"
        now={
          goals.monthlyBudget === 0
            ? 'Off. A budget shows a meter in Stats and warns at 80% and 100%.'
            : `Now ${moneyText(goals.monthlyBudget)}. Stats shows a meter, and Corvantile warns at 80% and 100%. 0 turns it off.`
        }
        readOnly={readOnly}
        onSave={async (text) => {
          const budget = parsePrice(text);
          if (budget === null) throw new Error(PRICE_PROBLEM);
          await saveMonthlyBudget(libraryStore, budget);
          return budget === 0 ? 'Saved: the monthly budget is off.' : `Saved: ${moneyText(budget)} a month.`;
        }}
      />
    </SettingsSection>
  );
}
