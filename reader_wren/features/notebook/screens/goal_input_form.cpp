/*
 * Holds the error state of the custom goal field, leaving the parsing to
 * parseDailyGoalMinutesInput.
 */
#include "goal_input_form.h"

#include "features/notebook/reading_stats_texts.h"

namespace wren {

int GoalInputForm::submit(const QString &text)
{
    const std::optional<int> minutes = ReadingStatsTexts::parseDailyGoalMinutesInput(text);
    const QString error = minutes ? QString() : QStringLiteral("请输入 1–1440 的整数");
    // A second bad input keeps the same text and so sends no signal; a good one clears it.
    if (error != m_errorText) {
        m_errorText = error;
        Q_EMIT errorTextChanged();
    }
    return minutes.value_or(-1);
}

} // namespace wren
