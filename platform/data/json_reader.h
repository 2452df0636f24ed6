#pragma once
// A pull reader of JSON text that builds no tree. It accepts exactly the documents that
// QJsonDocument::fromJson accepts (with its leniencies: an unknown escape stands for its
// character, raw control characters in strings, "1." and ".5" as numbers) and reads every
// value as that parser does, so that replacing one by the other changes no answer. A value
// the caller does not want is skipped, and still checked. Raw U+FEFF inside a string is kept
// (the text as keepingByteOrderMarks gives it to Qt's parser).
#include <QByteArrayView>
#include <QString>

// A text that is not such JSON; offset is where it was noticed.
struct JsonSyntaxError {
    qsizetype offset = 0;
    const char* reason = "";
};

// A number as Qt's parser keeps it: a 64-bit integer when it is one, else a double.
struct JsonNumber {
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0;
    double toDouble() const { return isInteger ? double(integer) : real; }
};

template <typename T> class QList;

// A member's name as nextMember(JsonKey&) gives it: the text as written when it is plain ASCII
// without escapes (as names nearly always are: no string is made for it), otherwise decoded.
struct JsonKey {
    bool plain = true;
    QByteArrayView ascii;  // plain: the name's bytes
    QString decoded;       // otherwise: the name as readString reads it

    bool operator==(QLatin1StringView name) const
    {
        return plain ? ascii == QByteArrayView(name.data(), name.size()) : decoded == name;
    }
    QString toString() const { return plain ? QString::fromLatin1(ascii) : decoded; }
};

class JsonReader {
public:
    enum class Type { Null, False, True, Number, String, Array, Object };

    // text: a whole document (beginDocument/endDocument), or a value already checked as part
    // of one (a slice that skipValue returned). It must outlive the reader.
    explicit JsonReader(QByteArrayView text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

    // A leading byte-order mark, then an object or an array, as Qt's parser wants a document.
    Type beginDocument();
    // Only whitespace may follow the document's value.
    void endDocument();

    // The type of the value that follows (whitespace skipped); throws when none starts here.
    Type peek();
    void beginArray();
    // Before each element: true when one follows, false (the bracket taken) at the end.
    bool nextElement();
    void beginObject();
    // Before each member: its key and colon read, true; false (the brace taken) at the end.
    bool nextMember(QString& key);
    // The same, the name read as a JsonKey (the same names, the same errors).
    bool nextMember(JsonKey& key);
    QString readString();
    JsonNumber readNumber();
    bool readBool();
    void readNull();
    // Skips the next value, checking it; returns its text.
    QByteArrayView skipValue();
    // The same for text already checked (a slice that skipValue returned, or part of one): only
    // its structure is followed, much faster. Text that is not such JSON gives some slice of it,
    // never a read outside it.
    QByteArrayView skipCheckedValue();
    // Skips the next value when its text is `known` byte for byte: a whole value that skipValue
    // took and checked before, nesting as deep as `nesting` says (nestingOf). Those bytes are that
    // value, already found sound, so they are not looked at again. False, nothing taken, when the
    // text here differs (or the nesting would go too deep here).
    bool skipKnownValue(QByteArrayView known, int nesting);
    // How deep the arrays and objects of a checked value's text nest (0 for a scalar).
    static int nestingOf(QByteArrayView checked);

    qsizetype offset() const { return p_ - begin_; }

private:
    [[noreturn]] void fail(const char* reason) const;
    void skipSpace();
    char next();  // the next byte after whitespace, not taken; throws at the end
    void expectByte(char c, const char* reason);
    void enter();
    bool memberFollows();  // nextMember up to the name's opening quote
    void leave() { --depth_; }
    void skipString();
    void skipLiteral(const char* rest);
    const char* scanString(bool* simple, bool* ascii);  // from after the quote to the closing quote
    const char* checkedStringEnd(const char* q) const;  // from after the quote: just past the closing one

    const char* p_;
    const char* begin_;
    const char* end_;
    int depth_ = 0;
    bool first_ = false;
};

// The texts of the elements of an array's text (checked as JSON already) into `out`, cleared
// first; false, and nothing, when the text is not an array.
bool jsonElements(QByteArrayView array, QList<QByteArrayView>& out);
