// .reg text files ("Windows Registry Editor Version 5.00"): import and export.
//
// Export writes the form import reads, one key after the other (the key,
// its values, then its subkeys, each in case-insensitive order), with CRLF
// line ends, so that an exported file imports and exports again to the same
// bytes. A string holding a line break or a NUL byte cannot stand between
// quotes; it is written as hex(1), the UTF-16LE form regedit uses.

#include "platform/Registry.h"

#include "platform/FileWrite.h"
#include "platform/RegistryStore.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace vexa {

namespace {

// The parser demands this exact line and the export writes it, so both sides change together.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kEol = "\r\n";

// Text of a .reg file as Latin-1 bytes. A file with a UTF-16LE or UTF-8
// byte-order mark is decoded; a character beyond Latin-1 is an error on its line.
std::string decodeText(const std::string& raw)
{
    QString text;
    if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE) {
        if (raw.size() % 2 != 0)
            throw ERegFormatError(0, "The UTF-16 registry file has an odd number of bytes");
        std::u16string units((raw.size() - 2) / 2, u'\0');
        std::memcpy(units.data(), raw.data() + 2, raw.size() - 2);
        text = QString::fromStdU16String(units);
    } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = QString::fromUtf8(raw.data() + 3, static_cast<qsizetype>(raw.size() - 3));
    } else {
        // Without a mark the bytes count as Latin-1 already and pass through unchanged.
        return raw;
    }
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // Counts line feeds, as splitLines does, so that this number agrees with the parser's own.
    int line = 1;
    for (const QChar c : text) {
        // Each QChar is one UTF-16 unit. A character beyond U+FFFF arrives as two surrogates, both
        // above 0xFF, and is refused here too.
        if (c.unicode() > 0xFF)
            throw ERegFormatError(line, "line " + std::to_string(line)
                                            + ": Character outside Latin-1 in the registry file");
        if (c == u'\n')
            ++line;
        out += static_cast<char>(c.unicode());
    }
    return out;
}

// Splits at line feeds and drops one carriage return before each, so that CRLF and LF files parse
// alike. A final line end adds no empty line: "a\r\nb\r\n" gives "a" and "b", and an empty text
// gives no lines at all.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Returns 0 to 15, or -1 for a character that is no hexadecimal digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One change a .reg file asks for.
struct RegChange {
    // The kind decides which fields count: the key kinds use hive and key, the value kinds also
    // name, and SetValue alone uses value. An empty name means the key's default value, written as
    // @ in the file.
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    Hive hive;
    std::vector<std::string> key;
    std::string name;
    RegValue value;
};

// Parses a whole file into its changes; the first fault raises
// ERegFormatError with its line.
class RegParser {
public:
    // The parser keeps its own copy of the lines and does not change them afterwards, so the
    // string views that the parse methods pass around stay valid.
    explicit RegParser(const std::string& text) : lines_(splitLines(text)) {}

    // Only collects the changes and applies none, so a fault on the last line still leaves the
    // registry untouched. The kind of a line is told by its first character after trimming.
    std::vector<RegChange> parse()
    {
        parseHeader();
        // parseHeader leaves index_ on the header line, so the loop first steps past it. parseHex
        // may move index_ further on, and the loop then resumes after the last continuation line.
        for (++index_; index_ < lines_.size(); ++index_) {
            const std::string_view line = trim(lines_[index_]);
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[')
                parseSection(line);
            else if (line.front() == '"' || line.front() == '@')
                parseValue(line);
            else
                fail("Expected a [key] or a \"name\"=value line");
        }
        // Moves the list out of the member, so a parser serves for one parse.
        return std::move(changes_);
    }

private:
    [[noreturn]] void fail(const std::string& message) const
    {
        // index_ counts from 0, the reported line from 1.
        const int line = static_cast<int>(index_ + 1);
        throw ERegFormatError(line, "line " + std::to_string(line) + ": " + message);
    }

    void parseHeader()
    {
        // Blank lines may come before the header, but a comment line may not: it would be compared
        // with the header and refused.
        while (index_ < lines_.size() && trim(lines_[index_]).empty())
            ++index_;
        if (index_ >= lines_.size() || trim(lines_[index_]) != kHeader)
            fail("Not a registry file: the first line must be \"" + std::string(kHeader) + "\"");
    }

    void parseSection(std::string_view line)
    {
        // A line of just "[" fails here as well, so the length below, size - 2, cannot go below
        // zero.
        if (line.back() != ']')
            fail("Missing ']' after the key name");
        std::string_view inner = line.substr(1, line.size() - 2);
        const bool remove = !inner.empty() && inner.front() == '-';
        if (remove)
            inner.remove_prefix(1);
        // "[-HKCU\Software\Vexa]" has lost its minus sign by now; the root becomes "hkcu" and
        // "\Software\Vexa" goes to splitKeyPath, leading backslash included. Without a backslash,
        // find gives npos and the whole text is the root.
        const size_t slash = inner.find('\\');
        const std::string root = foldCase(inner.substr(0, slash));
        if (root == "hkey_current_user" || root == "hkcu")
            hive_ = Hive::CurrentUser;
        else if (root == "hkey_local_machine" || root == "hklm")
            hive_ = Hive::LocalMachine;
        else
            fail("Unknown root key \"" + std::string(inner.substr(0, slash)) + "\"");
        // splitKeyPath knows nothing of lines, so its error is raised again through fail, which
        // adds the number.
        try {
            key_ = splitKeyPath(slash == std::string_view::npos ? std::string()
                                                                : std::string(inner.substr(slash)));
        } catch (const ERegistryError& e) {
            fail(e.message());
        }
        // "[-HKCU]" ends here, since only the root is left and the key has no components.
        if (remove && key_.empty())
            fail("A registry hive cannot be deleted");
        // The value lines that follow belong to this key until the next section line. After a
        // deleted key, keyDeleted_ makes parseValue refuse them.
        inKey_ = true;
        keyDeleted_ = remove;
        changes_.push_back({remove ? RegChange::DeleteKey : RegChange::CreateKey, hive_, key_, {}, {}});
    }

    // A quoted name or string from pos (at the opening quote); \\ and \" are
    // the only escapes.
    std::string parseQuoted(std::string_view line, size_t& pos) const
    {
        std::string out;
        // Starts after the opening quote. On return pos stands just past the closing one, so that
        // the caller can check what follows.
        for (++pos; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c == '\\') {
                if (pos + 1 >= line.size() || (line[pos + 1] != '\\' && line[pos + 1] != '"'))
                    fail("Invalid escape in a quoted text (only \\\\ and \\\" are allowed)");
                // Steps onto the escaped character, which is then added without being taken for a
                // closing quote or another escape.
                ++pos;
            }
            out += line[pos];
        }
        fail("Missing closing quote");
    }

    void parseValue(std::string_view line)
    {
        if (!inKey_)
            fail("Value before the first [key] line");
        if (keyDeleted_)
            fail("Value under a deleted key");
        size_t pos = 0;
        std::string name;
        // @ leaves the name empty, just as the quoted name "" does; the export writes both back as
        // @.
        if (line.front() == '@')
            pos = 1;
        else
            name = parseQuoted(line, pos);
        // The registry refuses such a name when written directly too.
        if (name.find('\r') != std::string::npos)
            fail("Invalid registry value name (line break)");
        std::string_view rest = trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=')
            fail("Missing '=' after the value name");
        rest = trim(rest.substr(1));

        // Set up as SetValue, the common case; the branches below fill in the value or turn the
        // kind into a deletion.
        RegChange change{RegChange::SetValue, hive_, key_, std::move(name), {}};
        if (rest == "-") {
            change.kind = RegChange::DeleteValue;
        } else if (!rest.empty() && rest.front() == '"') {
            size_t p = 0;
            change.value = RegValue::fromString(parseQuoted(rest, p));
            // rest is trimmed already, so whatever is left after the quote is real text and not
            // blanks.
            if (p != rest.size())
                fail("Unexpected text after the closing quote");
        } else {
            const size_t colon = rest.find(':');
            if (colon == std::string_view::npos)
                fail("Expected a quoted text, dword:, hex: or - after '='");
            // Folding the case lets "DWORD:" and "Hex:" pass as well.
            const std::string type = foldCase(trim(rest.substr(0, colon)));
            // Left untrimmed because parseHex trims each physical line itself; the dword branch
            // trims its own digits.
            const std::string_view data = rest.substr(colon + 1);
            if (type == "dword")
                change.value = RegValue::fromDWord(parseDWord(trim(data)));
            else if (type == "hex")
                change.value = RegValue::fromBinary(parseHex(data));
            else if (type == "hex(1)")
                change.value = RegValue::fromString(utf16ToLatin1(parseHex(data)));
            else
                fail("Unsupported value type \"" + type + "\"");
        }
        changes_.push_back(std::move(change));
    }

    uint32_t parseDWord(std::string_view digits) const
    {
        // Eight digits fill exactly 32 bits, so the shift below cannot lose a leading one. Shorter
        // numbers are allowed: "1f" goes from 1 to 0x1f, which is 31.
        if (digits.empty() || digits.size() > 8)
            fail("A dword needs 1 to 8 hexadecimal digits");
        uint32_t v = 0;
        for (const char c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                fail("Invalid hexadecimal digit in a dword");
            v = v << 4 | static_cast<uint32_t>(d);
        }
        return v;
    }

    // Comma-separated bytes; a line ending in a backslash continues on the
    // next. A fault is reported on the physical line that holds it.
    std::string parseHex(std::string_view data)
    {
        std::string bytes;
        for (;;) {
            std::string_view seg = trim(data);
            const bool more = !seg.empty() && seg.back() == '\\';
            if (more)
                seg = trim(seg.substr(0, seg.size() - 1));
            // Empty data skips this loop, so "hex:" alone gives a value of zero bytes.
            while (!seg.empty()) {
                const size_t comma = seg.find(',');
                const std::string_view item = trim(seg.substr(0, comma));
                // A single digit is the low half of the byte, with a zero high half: "a" is 0x0a
                // and "1f" is 0x1f. An empty or longer item gets -1, so "01,,02" fails at its
                // middle item.
                const int hi = item.size() == 2 ? hexDigit(item[0]) : item.size() == 1 ? 0 : -1;
                const int lo = item.empty() ? -1 : hexDigit(item.back());
                if (hi < 0 || lo < 0)
                    fail("Invalid byte \"" + std::string(item) + "\" in hexadecimal data");
                bytes += static_cast<char>(hi << 4 | lo);
                if (comma == std::string_view::npos)
                    break;
                // A comma may end the line (before a continuation): seg
                // is empty then and the line is done.
                seg = trim(seg.substr(comma + 1));
            }
            if (!more)
                return bytes;
            if (++index_ >= lines_.size()) {
                // Steps back to the last real line, so that fail does not report one past the end
                // of the file.
                --index_;
                fail("Line continuation at the end of the file");
            }
            data = lines_[index_];
        }
    }

    // Reverses the hex(1) form that valueLine writes: the bytes 41,00,00,00 become "A". Just one
    // final NUL is dropped, so a text that itself ends in a NUL keeps it through an export and
    // import.
    std::string utf16ToLatin1(const std::string& bytes) const
    {
        if (bytes.size() % 2 != 0)
            fail("hex(1) data must hold whole UTF-16 characters");
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 2) {
            // The low byte comes first: 41,00 gives 0x0041. The casts to uint8_t keep a byte above
            // 0x7F from widening to a negative number.
            const unsigned unit = uint8_t(bytes[i]) | unsigned(uint8_t(bytes[i + 1])) << 8;
            if (unit > 0xFF)
                fail("Character outside Latin-1 in hex(1) data");
            out += static_cast<char>(unit);
        }
        // The terminating NUL that regedit stores is not part of the text.
        if (!out.empty() && out.back() == '\0')
            out.pop_back();
        return out;
    }

    std::vector<std::string> lines_;
    // The line being parsed, counted from 0. fail reads it for its message, so it must stay on the
    // line a fault belongs to.
    size_t index_ = 0;
    std::vector<RegChange> changes_;
    bool inKey_ = false;
    bool keyDeleted_ = false;
    // With key_, the target of the latest section line, copied into each change made from the
    // value lines below it.
    Hive hive_ = Hive::CurrentUser;
    std::vector<std::string> key_;
};

// mode: Replace or KeepExisting (an installation's choice for each hive).
void apply(HiveStore& store, const RegChange& c, RegImport mode)
{
    // Values and deletions address the key by its case-folded path, while createKey gets the
    // components as the file spells them.
    const std::string path = foldedPath(c.key);
    if (mode == RegImport::KeepExisting) {
        if (c.kind == RegChange::CreateKey)
            store.createKey(c.key);
        else if (c.kind == RegChange::SetValue && !store.readValue(path, c.name))
            store.writeValue(path, c.name, c.value);
        // Deletions have no effect in this mode, and a value that exists already is left as it is.
        // Install does not arrive here: importRegText first turns it into one of the two modes.
        return;
    }
    switch (c.kind) {
    case RegChange::CreateKey: store.createKey(c.key); break;
    case RegChange::DeleteKey: store.deleteKey(path); break;
    case RegChange::SetValue: store.writeValue(path, c.name, c.value); break;
    case RegChange::DeleteValue: store.deleteValue(path, c.name); break;
    }
}

// The counterpart of parseQuoted: a backslash or quote gets a backslash before it, so a\b is
// written as "a\\b". Line breaks are not escaped; valueLine sends a string that holds one to
// hexLine instead.
std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// "prefix" followed by the bytes as lower-case hex pairs, wrapped after a
// comma with a backslash before the line grows past 80 characters.
std::string hexLine(std::string line, const std::string& bytes)
{
    // The prefix counts too, so a long value name leaves less room on the first line.
    size_t column = line.size();
    char pair[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast to uint8_t matters where char is signed: byte 0x80 would otherwise widen to
        // ffffff80 and be cut to "ff" by the buffer size.
        std::snprintf(pair, sizeof pair, "%02x", unsigned(uint8_t(bytes[i])));
        line += pair;
        column += 2;
        // The last byte gets neither comma nor wrap, so the text cannot end in a continuation with
        // nothing after it.
        if (i + 1 < bytes.size()) {
            line += ',';
            ++column;
            // At column 76 the line still goes on: the next pair and comma make 79 and the
            // backslash 80. A continuation line holds 25 bytes, as 2 + 25 * 3 = 77 is the first
            // count above 76.
            if (column > 76) {
                line += "\\";
                line += kEol;
                line += "  ";
                // The two blanks just added; parseHex trims them off again on import.
                column = 2;
            }
        }
    }
    return line;
}

std::string valueLine(const HiveStore::NamedValue& v)
{
    const std::string name = v.name.empty() ? std::string("@") : quoted(v.name);
    switch (v.value.type) {
    case RegType::DWord: {
        char digits[9];
        // Padded to eight digits, the most parseDWord accepts; the ninth character of the buffer
        // is the NUL.
        std::snprintf(digits, sizeof digits, "%08x", unsigned(v.value.dword));
        return name + "=dword:" + digits;
    }
    case RegType::Binary: return hexLine(name + "=hex:", v.value.data);
    case RegType::String:
        // The explicit length 3 makes the NUL one of the characters looked for; without it the set
        // would end after the line feed.
        if (v.value.data.find_first_of(std::string("\r\n\0", 3)) == std::string::npos)
            return name + "=" + quoted(v.value.data);
        std::string utf16;
        // The added NUL is the terminator that utf16ToLatin1 takes off. A zero after each Latin-1
        // byte makes a UTF-16LE unit, so "a" is written as 61,00,00,00.
        for (const char c : v.value.data + '\0') {
            utf16 += c;
            utf16 += '\0';
        }
        return hexLine(name + "=hex(1):", utf16);
    }
    return {};
}

// Carries two spellings of the same key down the recursion: path, case-folded, for asking the
// store, and shown, as first written, for the output. A key's values come before its subkeys
// because import assigns values to the latest section line.
void exportKey(HiveStore& store, Hive hive, const std::string& path, const std::string& shown,
               std::string& out)
{
    out += '[';
    out += hiveName(hive);
    if (!shown.empty())
        out += '\\' + shown;
    out += ']';
    out += kEol;
    for (const HiveStore::NamedValue& v : store.values(path)) {
        out += valueLine(v);
        out += kEol;
    }
    out += kEol;
    for (const std::string& sub : store.subKeys(path)) {
        const std::string folded = foldCase(sub);
        // An empty path is the hive itself, whose subkeys get no leading backslash.
        exportKey(store, hive, path.empty() ? folded : path + '\\' + folded,
                  shown.empty() ? sub : shown + '\\' + sub, out);
    }
}

} // namespace

void Registry::importRegFile(const std::string& path, RegImport mode)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ERegistryError("Cannot open " + path + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll returns what it could read even after an error, so without this check the first part
    // of a file could be imported as if it were whole.
    if (file.error() != QFileDevice::NoError)
        throw ERegistryError("Cannot read " + path + ": " + file.errorString().toStdString());
    importRegText(bytes.toStdString(), mode);
}

void Registry::importRegText(const std::string& text, RegImport mode)
{
    // Decoding and parsing finish before a lock is taken or a store touched, so a malformed text
    // changes nothing.
    const std::vector<RegChange> changes = RegParser(decodeText(text)).parse();
    // Index 0 is the current user and 1 the local machine; the comparison with LocalMachine gives
    // the index here and below.
    bool touches[2] = {false, false};
    for (const RegChange& c : changes)
        touches[c.hive == Hive::LocalMachine] = true;

    // Declared before the transactions and so released after them, also when an exception leaves
    // the function.
    std::lock_guard lock(d->mutex);
    // Both hives are locked in one fixed order, so two importers cannot
    // wait for each other.
    std::optional<HiveTransaction> user, machine;
    // A hive that the text does not mention gets no transaction.
    if (touches[0])
        user.emplace(d->currentUser);
    if (touches[1])
        machine.emplace(d->localMachine);
    // An installation replaces what a hive that was set aside holds, and
    // only adds to a hive that was not.
    RegImport modes[2] = {mode, mode};
    if (mode == RegImport::Install) {
        for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
            const int i = hive == Hive::LocalMachine;
            // The mode is chosen for each hive, so one import may replace in one and only add to
            // the other. A hive the text does not touch keeps its mark, and its mode goes unused.
            modes[i] = touches[i] && d->store(hive).replacedDamaged() ? RegImport::Replace
                                                                     : RegImport::KeepExisting;
            if (modes[i] == RegImport::Replace)
                d->store(hive).setReplacedDamaged(false);
        }
    }
    // The order of the file is kept: with Replace, "[-key]" followed by "[key]" empties a key and
    // then fills it anew. An exception here leaves before either commit.
    for (const RegChange& c : changes)
        apply(d->store(c.hive), c, modes[c.hive == Hive::LocalMachine]);
    // Each hive commits on its own: only a crash between the two commits
    // could leave one hive's part applied without the other's.
    if (user)
        user->commit();
    if (machine)
        machine->commit();
}

std::string Registry::exportRegText(Hive hive, const std::string& key) const
{
    const std::vector<std::string> parts = splitKeyPath(key);
    std::lock_guard lock(d->mutex);
    HiveStore& store = d->store(hive);
    // One state of the whole subtree, even while another process imports.
    HiveTransaction snapshot(store, HiveTransaction::Read);
    const std::string path = foldedPath(parts);
    if (!store.keyExists(path)) {
        std::string name = hiveName(hive);
        for (const std::string& part : parts)
            name += '\\' + part;
        throw ERegistryError("Registry key not found: " + name);
    }
    // The key's path as its components were first written.
    std::string shown, prefix;
    // Asks the store for the name at each level: for "SOFTWARE\vexa" it looks up "software", then
    // "software\vexa". The caller's spelling therefore does not reach the exported text.
    for (const std::string& part : parts) {
        if (!prefix.empty())
            prefix += '\\';
        prefix += foldCase(part);
        if (!shown.empty())
            shown += '\\';
        shown += store.keyName(prefix);
    }
    std::string out(kHeader);
    out += kEol;
    out += kEol;
    exportKey(store, hive, path, shown, out);
    return out;
}

void Registry::exportRegFile(const std::string& path, Hive hive, const std::string& key) const
{
    // Built before the file is opened, so an unknown key raises its error without touching the
    // target.
    const std::string text = exportRegText(hive, key);
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly))
        throw ERegistryError("Cannot write " + path + ": " + file.errorString().toStdString());
    // Goes round QSaveFile's buffer, so the message comes from the returned errno and not from
    // errorString. Throwing here skips the commit, and an existing target keeps its old content.
    if (const int err = writeFully(file, text.data(), static_cast<int64_t>(text.size())))
        throw ERegistryError("Cannot write " + path + ": " + std::strerror(err));
    // QSaveFile writes to a temporary file; only this step puts it in the target's place.
    if (!file.commit())
        throw ERegistryError("Cannot write " + path + ": " + file.errorString().toStdString());
}

} // namespace vexa
