#include "text_fit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <optional>

namespace {
const QChar ellipsis(0x2026);

QStyleOptionComboBox closed_box_option(const QComboBox &box, const QString &text, int width) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.rect.setWidth(width);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    option.currentText = text;
    option.subControls = QStyle::SC_All;
    return option;
}

// The leading pieces of `line` that end where `ends` matches, longest first.
QStringList leading_pieces(const QString &line, const QRegularExpression &ends) {
    QStringList pieces;
    for (auto it = ends.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString piece = line.left(m.capturedStart()).trimmed();
        if (!piece.isEmpty())
            pieces.prepend(piece);
    }
    return pieces;
}
} // namespace

int combo_text_room(const QComboBox &box, const QString &text) {
    const QStyleOptionComboBox option = closed_box_option(box, text, box.width());
    // The style draws the text one pixel in from each side of its field.
    return box.style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box)
               .width() -
           2;
}

int combo_width_for(const QComboBox &box, const QStringList &names) {
    int missing = 0;
    for (const QString &name : names)
        missing = std::max(missing,
                           box.fontMetrics().horizontalAdvance(name) - combo_text_room(box, name));
    return box.width() + missing;
}

namespace {
constexpr int fewest_words = 4; // a statement cut short keeps at least these, or its first part

// The ways to show one statement, widest first: whole, then cut after a
// whole part, then after a whole word, each followed by "…"; none shorter
// than its first part or its first words.
QStringList ways_to_cut(const QString &statement) {
    static const QRegularExpression part_ends(QStringLiteral("(?=; |, |: | \\()"));
    static const QRegularExpression word_ends(QStringLiteral("(?= )"));
    const QStringList parts = leading_pieces(statement, part_ends);
    const QString first_words = statement.section(u' ', 0, fewest_words - 1);
    const qsizetype least =
        std::min(parts.isEmpty() ? statement.size() : parts.last().size(), first_words.size());
    QStringList ways{statement};
    for (const QStringList &pieces : {parts, leading_pieces(statement, word_ends)})
        for (const QString &piece : pieces)
            if (piece.size() >= least && !ways.contains(piece + u' ' + ellipsis))
                ways << piece + u' ' + ellipsis;
    return ways;
}

// As above; a closing verdict of a word or two ("…: confirmed") stays at the
// end of each way, so what the statement comes to is never cut off.
QStringList ways_to_show(const QString &statement) {
    static const QRegularExpression verdict(QStringLiteral(": (\\w+( \\w+)?)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = verdict.match(statement);
    if (!m.hasMatch() || m.capturedStart() == 0)
        return ways_to_cut(statement);
    QStringList ways;
    for (const QString &way : ways_to_cut(statement.left(m.capturedStart())))
        ways << way + m.captured(0);
    return ways;
}

// The statements cut, the widest first, until they fit `room`; empty when
// they cannot.
QString fit_statements(const QStringList &statements, const QFontMetrics &metrics, int room) {
    static const QString joint = QStringLiteral(" · ");
    std::vector<QStringList> ways;
    std::vector<qsizetype> chosen(size_t(statements.size()), 0);
    for (const QString &statement : statements)
        ways.push_back(ways_to_show(statement));
    const auto shown = [&] {
        QStringList parts;
        for (size_t i = 0; i < ways.size(); ++i)
            parts << ways[i][chosen[i]];
        return parts.join(joint);
    };
    while (metrics.horizontalAdvance(shown()) > room) {
        std::optional<size_t> widest;
        for (size_t i = 0; i < ways.size(); ++i)
            if (chosen[i] + 1 < ways[i].size() &&
                (!widest || metrics.horizontalAdvance(ways[i][chosen[i]]) >
                                metrics.horizontalAdvance(ways[*widest][chosen[*widest]])))
                widest = i;
        if (!widest)
            return QString();
        ++chosen[*widest];
    }
    return shown();
}
} // namespace

QString fit_status_line(const QString &line, const QFontMetrics &metrics, int room) {
    if (metrics.horizontalAdvance(line) <= room)
        return line;
    // Where not all statements fit, the last ones give way to one "…".
    const QStringList statements = line.split(QStringLiteral(" · "));
    for (qsizetype kept = statements.size(); kept > 0; --kept) {
        QStringList shown = statements.mid(0, kept);
        if (kept < statements.size())
            shown << QString(ellipsis);
        const QString fitted = fit_statements(shown, metrics, room);
        if (!fitted.isEmpty())
            return fitted;
    }
    return metrics.elidedText(line, Qt::ElideRight, room); // a few words wider than the label
}
