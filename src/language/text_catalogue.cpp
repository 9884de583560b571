/*
 * Turns finished messages, their arguments already filled in, from one language to the other,
 * using the pairs in a Qt .ts file. Each direction has its own Side, which looks for the exact
 * text first, then for the best matching pattern, then for a list it can split. Captured arguments
 * and list parts go through the same steps before the result is put together. A text that nothing
 * matches comes back as it was. The sides are filled while loading; afterwards only their caches
 * change, under a mutex.
 */
#include "text_catalogue.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <vector>

namespace {
constexpr int deepest = 4; // arguments that are texts in turn, texts within them

const QRegularExpression &argument_marker() {
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    return marker;
}

// One text with arguments, as a pattern over the language it is matched in.
struct Pattern {
    QRegularExpression match;
    std::vector<int> group_argument; // the argument number of each capture
    int literal = 0;                 // characters besides the arguments
    QString other;                   // the same text in the other language
};

// Builds an anchored regex and counts its fixed characters. For example, "%1 not written: %2" gets
// two lazy captures, group_argument {1, 2} and literal 14, the length of " not written: ".
Pattern pattern_of(const QString &text, const QString &other) {
    Pattern p;
    p.other = other;
    QString regex = QStringLiteral("^");
    QHash<int, int> group_of; // an argument said twice is the same text twice
    qsizetype from = 0;
    for (auto it = argument_marker().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString literal = text.mid(from, m.capturedStart() - from);
        regex += QRegularExpression::escape(literal);
        p.literal += int(literal.size());
        const int argument = m.captured(1).toInt();
        if (group_of.contains(argument)) {
            // The back-reference needs the group's number, not the argument's: in "%2 of %1",
            // argument 2 is group 1.
            regex += QStringLiteral("\\%1").arg(group_of[argument]);
        } else {
            p.group_argument.push_back(argument);
            group_of[argument] = int(p.group_argument.size());
            regex += QStringLiteral("(.+?)");
        }
        from = m.capturedEnd();
    }
    const QString tail = text.mid(from);
    regex += QRegularExpression::escape(tail) + u'$';
    p.literal += int(tail.size());
    p.match = QRegularExpression(regex, QRegularExpression::DotMatchesEverythingOption);
    return p;
}

// %1, %2 … of text, each put in once, whatever the arguments hold.
QString with_arguments(const QString &text, const QHash<int, QString> &arguments) {
    QString result;
    qsizetype from = 0;
    for (auto it = argument_marker().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        result += text.mid(from, m.capturedStart() - from);
        // A marker whose argument was not captured stays in the result as written.
        result += arguments.value(m.captured(1).toInt(), m.captured());
        from = m.capturedEnd();
    }
    return result + text.mid(from);
}
} // namespace

// The texts of one language and what each is in the other.
struct TextCatalogue::Side {
    QHash<QString, QString> plain; // texts without arguments
    std::vector<Pattern> patterns;
    mutable QMutex mutex;
    mutable QHash<QString, QString> done;

    void add(const QString &text, const QString &other) {
        // A text that is the same in both languages is still kept when it has arguments, since
        // those may need turning.
        if (text == other && !text.contains(u'%'))
            return;
        if (argument_marker().match(text).hasMatch())
            patterns.push_back(pattern_of(text, other));
        else if (!plain.contains(text))
            plain.insert(text, other);
    }

    QString turn(const QString &text, int depth) const {
        // Bounds the recursion: depths 0 to 4 are worked on, anything deeper comes back unchanged.
        if (text.isEmpty() || depth > deepest)
            return text;
        if (const auto it = plain.constFind(text); it != plain.constEnd())
            return it.value();
        // The pattern that says most of the text itself wins.
        const Pattern *best = nullptr;
        QRegularExpressionMatch best_match;
        for (const Pattern &p : patterns) {
            // Skips the regex when it could not win; of equally long patterns the earlier match
            // stays.
            if (best && p.literal <= best->literal)
                continue;
            const auto m = p.match.match(text);
            if (m.hasMatch()) {
                best = &p;
                best_match = m;
            }
        }
        if (!best)
            return turn_list(text, depth);
        QHash<int, QString> arguments;
        for (size_t group = 0; group < best->group_argument.size(); ++group)
            arguments[best->group_argument[group]] =
                turn(best_match.captured(int(group) + 1), depth + 1);
        return with_arguments(best->other, arguments);
    }

    // A list of texts, as several reasons are joined: each part by itself.
    QString turn_list(const QString &text, int depth) const {
        // Semicolons are tried first, so a part that holds commas can be split again one level
        // down. Commas are tried here only if no part changed.
        for (const QString &separator : {QStringLiteral("; "), QStringLiteral(", ")}) {
            const QStringList parts = text.split(separator);
            if (parts.size() < 2)
                continue;
            QStringList turned;
            for (const QString &part : parts)
                turned << turn(part, depth + 1);
            if (turned != parts)
                return turned.join(separator);
        }
        return text;
    }

    QString turned(const QString &text) const {
        // Held for the whole call. The recursion goes through turn(), which takes no lock; calling
        // turned() from there would deadlock, as QMutex is not recursive.
        QMutexLocker lock(&mutex);
        if (const auto it = done.constFind(text); it != done.constEnd())
            return it.value();
        const QString result = turn(text, 0);
        // A full cache takes no new texts; they are worked out anew each time.
        if (done.size() < 10000)
            done.insert(text, result);
        return result;
    }
};

TextCatalogue::TextCatalogue() : english_(new Side), translated_(new Side) {}
TextCatalogue::~TextCatalogue() = default;

std::shared_ptr<const TextCatalogue> TextCatalogue::from_ts(const QString &path) {
    std::shared_ptr<TextCatalogue> catalogue(new TextCatalogue);
    QFile file(path);
    // A file that cannot be opened gives an empty catalogue, not a null pointer.
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QXmlStreamReader xml(&file);
    QString source;
    bool numerus = false;
    while (!xml.atEnd()) {
        // False here also means an end tag was reached, so the loop goes on to the next element
        // until the document ends.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("message")) {
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (xml.name() == QLatin1String("source")) {
            // Kept until the message's translation element is read.
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !numerus &&
                   xml.attributes().value(QLatin1String("type")).isEmpty()) {
            const QString translation = xml.readElementText();
            if (translation.isEmpty())
                continue;
            catalogue->english_->add(source, translation);
            catalogue->translated_->add(translation, source);
        }
    }
    return catalogue;
}

QString TextCatalogue::to_english(const QString &text) const {
    return translated_->turned(text);
}

QString TextCatalogue::from_english(const QString &text) const {
    return english_->turned(text);
}
