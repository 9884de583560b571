#pragma once

#include <QString>
#include <memory>

// The program's texts in English and in one language, read from its
// translation file, to turn a whole text made from them, arguments and all,
// from one into the other: a reason shown in German is kept in English in
// the history, and one kept in English is shown in German.
class TextCatalogue {
public:
    // Reads a Qt Linguist file; an empty catalogue when it cannot.
    static std::shared_ptr<const TextCatalogue> from_ts(const QString &path);

    QString to_english(const QString &text) const;
    QString from_english(const QString &text) const;

    ~TextCatalogue();

private:
    TextCatalogue();
    struct Side;
    std::unique_ptr<Side> english_, translated_;
};
