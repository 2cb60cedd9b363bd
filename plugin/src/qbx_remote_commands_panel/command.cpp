#include "qbx_remote_commands_panel/command.h"

#include <arpa/inet.h>

#include <QMetaType>
#include <QRegularExpression>
#include <QStringList>

#include <ros/ros.h>

#include "common/config_file_tool.h"
#include "common/file_handler.h"
#include "common/logger.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"
#include "qbx_remote_commands_panel/session.h"

namespace tarnview {

const std::map<QString, Command::ButtonFlag> Command::STRING_TO_BUTTON_FLAG = {
    {"HAS_EXECUTE", Command::HAS_EXECUTE},
    {"HAS_VIEW", Command::HAS_VIEW},
    {"HAS_EDIT", Command::HAS_EDIT},
    {"HAS_REMOVE", Command::HAS_REMOVE},
};

const char* const kCameraTarnCommandName = "launch camera_tarn";
const char* const kLidarTarnCommandName = "launch lidar_tarn";
const char* const kRadarTarnCommandName = "launch radar_tarn";
const char* const kModifyJoxAddressCommandName = "setting jox_address.conf";
const char* const ModifyJoxAddressCommand::kDefaultIp = "192.168.1.10";
const char* const ModifyJoxAddressCommand::kDefaultPort = "7000";

namespace {

bool IsIpv4(const QString& text)
{
    in_addr address {};
    return ::inet_pton(AF_INET, text.toStdString().c_str(), &address) == 1;
}

bool IsPort(const QString& text)
{
    static const QRegularExpression digits("^[0-9]{1,5}$");
    if (!digits.match(text).hasMatch()) {
        return false;
    }
    const int value = text.toInt();
    return value >= 1 && value <= 65535;
}

}  // namespace

// ---- Command ---------------------------------------------------------------------------

Command::Command(QObject* parent) : QObject(parent) {}

Command::~Command()
{
    // The session's threads call back into this command and reach the session through
    // `session`: it stays set until the session's destructor has ended them (reset() would
    // clear it first, and the last output handed on meanwhile would find no session).
    delete session.get();
    session.release();
}

void Command::Init(ConnectionManager& connections, const std::function<void()>& configChanged)
{
    qRegisterMetaType<tarnview::Command::ExecutionStatus>("ExecutionStatus");
    qRegisterMetaType<tarnview::Command::ExecutionStatus>("tarnview::Command::ExecutionStatus");
    qRegisterMetaType<tarnview::Command::ExecutionStatus>("Command::ExecutionStatus");
    connectionManager = &connections;
    configChangedCallback = configChanged;
    if (!session) {
        session.reset(SessionFactory::CreateSession());
    }
}

void Command::SetName(const QString& value)
{
    name = value;
    Q_EMIT CommandNameChanged(name);
    if (configChangedCallback) {
        configChangedCallback();
    }
}

void Command::SetEditableCommand(const QString& value)
{
    editableCommand = value;
    if (configChangedCallback) {
        configChangedCallback();
    }
}

namespace {

// Where a "{}" of a template stands, as the remote shell reads the template. A "{}" inside
// `...`, ${...}, an arithmetic expansion, an array subscript or a here-document is not
// placed: the template is refused.
enum class Quoting {
    NONE,        // a plain word
    SINGLE,      // '...'
    DOUBLE,      // "..." (or $"...")
    ANSI,        // $'...'
    COMMENT      // from a word's leading '#' to the line's end
};

// What the shell does with the words of a simple command, as far as an argument among them
// goes. Quotes keep the argument one literal word, but some builtins evaluate their words
// again: as arithmetic, as shell code or as variable names, where a subscript like
// "a[$(cmd)]" runs cmd.
enum class WordUse {
    DATA,         // the words are passed on as they are
    EVALUATED,    // let, eval, read, unset, declare, ...: no argument may stand among them
    OPTION_V,     // printf, test, [: "-v" takes a variable name, and split words may become "-v"
    DECLARATION   // export, readonly: a name=value word's value is data, a name is not
};

// One level of the template: the whole text, or a $( ... ) inside it.
struct Level {
    Quoting quoting = Quoting::NONE;
    int parentheses = 0;         // open "(" of this level's own
    bool substitution = false;   // a $( ... ) that ends at its ")"
    int openQuote = -1;          // index in the result of the quote that opened the quoted word
    int openQuoteLength = 0;     // 1, or 2 for $' and $"
    bool translated = false;     // the quoted word is a $"...", which the shell may replace by a translation
    bool conditional = false;    // inside [[ ... ]], whose operands may be evaluated as arithmetic
    bool commandPosition = true; // the next word names the command (or is a keyword or assignment before it)
    WordUse use = WordUse::DATA; // of the current simple command
    bool optionV = false;        // the current simple command has a "-v" word
    int wordStart = -1;          // index in the template where the current word began
};

QChar OpenerOf(QChar closer)
{
    return closer == ')' ? QChar('(') : closer == ']' ? QChar('[') : QChar('{');
}

bool StartsWord(const QString& text, int position)
{
    return position == 0 || QString(" \t\n;&|()").contains(text[position - 1]);
}

// Characters that end an unquoted word.
bool EndsWord(QChar c)
{
    return QString(" \t\n;&|()<>").contains(c);
}

bool IsNameStart(QChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(QChar c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The length of the variable name at the position (0: none).
int NameLength(const QString& text, int position)
{
    if (position >= text.size() || !IsNameStart(text[position])) {
        return 0;
    }
    int end = position + 1;
    while (end < text.size() && IsNameChar(text[end])) {
        ++end;
    }
    return end - position;
}

// "name=", "name+=" or "name[": a word that assigns a variable.
bool IsAssignment(const QString& text, int position)
{
    const int end = position + NameLength(text, position);
    if (end == position || end >= text.size()) {
        return false;
    }
    return text[end] == '=' || text[end] == '[' ||
           (text[end] == '+' && end + 1 < text.size() && text[end + 1] == '=');
}

// The unquoted word at the position with its quoting removed, and the index after it. `known`
// is false when an expansion makes part of it, so that its text shows only when the shell runs.
QString WordText(const QString& text, int position, bool& known, int& end)
{
    known = true;
    QString word;
    const int size = text.size();
    int i = position;
    while (i < size && !EndsWord(text[i])) {
        const QChar c = text[i];
        const QChar next = i + 1 < size ? text[i + 1] : QChar();
        if (c == '\\' && i + 1 < size) {
            if (next != '\n') {  // a line continuation is left out
                word += next;
            }
            i += 2;
            continue;
        }
        const bool ansi = c == '$' && next == '\'';
        if (c == '\'' || ansi || c == '"') {
            const int from = i + (ansi ? 2 : 1);
            const int close = text.indexOf(ansi ? QChar('\'') : c, from);
            const QString inner = text.mid(from, close < 0 ? -1 : close - from);
            // Escapes and expansions inside are not worked out.
            if (close < 0 || (ansi && inner.contains('\\')) ||
                (c == '"' && (inner.contains('\\') || inner.contains('$') || inner.contains('`')))) {
                known = false;
                break;
            }
            word += inner;
            i = close + 1;
            continue;
        }
        if (c == '$' || c == '`') {
            known = false;
            break;
        }
        word += c;
        ++i;
    }
    while (i < size && !EndsWord(text[i])) {
        ++i;
    }
    end = i;
    return word;
}

// A word after a redirection operator is its file or descriptor, not a command.
bool FollowsRedirection(const QString& text, int position)
{
    int i = position - 1;
    while (i >= 0 && (text[i] == ' ' || text[i] == '\t')) {
        --i;
    }
    if (i < 0) {
        return false;
    }
    if (text[i] == '&' || text[i] == '|') {
        return i > 0 && (text[i - 1] == '<' || text[i - 1] == '>');
    }
    return text[i] == '<' || text[i] == '>';
}

// The "2" of "2>file" or the "{fd}" of "{fd}>file".
bool IsDescriptor(const QString& word, QChar after)
{
    static const QRegularExpression descriptor("^([0-9]+|\\{[A-Za-z_][A-Za-z0-9_]*\\})$");
    return (after == '<' || after == '>') && descriptor.match(word).hasMatch();
}

WordUse UseOf(const QString& command)
{
    static const QStringList evaluated = {"let",   "eval",    "trap",    "read",      "unset", "declare",
                                          "typeset", "local", "mapfile", "readarray", "alias"};
    static const QStringList optionV = {"printf", "test", "["};
    static const QStringList declaration = {"export", "readonly"};
    if (evaluated.contains(command)) {
        return WordUse::EVALUATED;
    }
    if (optionV.contains(command)) {
        return WordUse::OPTION_V;
    }
    return declaration.contains(command) ? WordUse::DECLARATION : WordUse::DATA;
}

// Words at the start of a command after which the command's name is still to come.
bool KeepsCommandPosition(const QString& word)
{
    static const QStringList words = {"!",    "if",    "then",  "else",   "elif",    "do",
                                      "while", "until", "time", "coproc", "command", "builtin"};
    return words.contains(word) || word.startsWith('-');
}

// Whether the shell takes an argument placed where the filler stands as literal text, as far as
// the commands around it go: that of the placeholder's own level, and those of the levels whose
// $( ... ) it stands in, since the output of a substitution becomes their words.
bool PlaceholderAllowed(const std::vector<Level>& levels, const QString& text)
{
    for (const Level& level : levels) {
        if (level.conditional || level.use == WordUse::EVALUATED ||
            (level.translated && level.quoting == Quoting::DOUBLE)) {
            return false;
        }
        if (level.use == WordUse::OPTION_V && (level.optionV || level.quoting == Quoting::NONE)) {
            return false;
        }
        if (level.use == WordUse::DECLARATION &&
            (level.wordStart < 0 || !IsAssignment(text, level.wordStart) ||
             text[level.wordStart + NameLength(text, level.wordStart)] == '[')) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString Command::SingleQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace("'", "'\\''");
    return "'" + quoted + "'";
}

bool Command::FillTemplate(const QString& commandTemplate, const QString& argument, QString& result)
{
    QStringList words;
    for (const QString& word : argument.split(' ', Qt::SkipEmptyParts)) {
        words << SingleQuote(word);
    }
    const QString wordText = words.join(' ');
    const QString wholeText = SingleQuote(argument);
    // Shell text never ends a comment before the line's end.
    QString commentText = wordText;
    commentText.replace('\n', ' ').replace('\r', ' ');

    result.clear();
    std::vector<Level> levels(1);
    // Inside `...`, ${...}, an arithmetic expansion or a subscript: the character that ends it,
    // and how many are open.
    QChar closer;
    int unsupportedDepth = 0;
    bool hereDocumentFollows = false;
    bool hereDocument = false;
    // Set where the filler can no longer tell how the shell reads the rest of the template:
    // every later placeholder is refused.
    bool untracked = false;
    // An index at which the word before goes on although the character before ends words
    // elsewhere (after an escaped blank, a $( ... ) or an arithmetic expansion).
    int wordGoesOnAt = -1;
    const int size = commandTemplate.size();
    int i = 0;
    while (i < size) {
        Level& level = levels.back();
        const QChar c = commandTemplate[i];
        const QChar next = i + 1 < size ? commandTemplate[i + 1] : QChar();
        const bool placeholder = c == '{' && next == '}';

        if (unsupportedDepth > 0 || hereDocument) {
            if (placeholder) {
                return false;
            }
            if (c == '\\' && i + 1 < size) {
                result += commandTemplate.mid(i, 2);
                i += 2;
                continue;
            }
            if (unsupportedDepth > 0) {
                // Quotes and substitutions inside are not followed, so it is not known where
                // this part really ends.
                if (c == '\'' || c == '"' || (c == '`' && closer != '`') || (c == '$' && next == '(')) {
                    untracked = true;
                }
                if (c == closer) {
                    if (--unsupportedDepth == 0) {
                        wordGoesOnAt = i + 1;
                    }
                } else if (closer != '`' && c == OpenerOf(closer)) {
                    ++unsupportedDepth;
                }
            }
            result += c;
            ++i;
            continue;
        }

        const bool afterWordEnd = i == 0 || (i != wordGoesOnAt && EndsWord(commandTemplate[i - 1]));
        // A line continuation is left out by the shell: it begins no word.
        const bool lineContinuation = c == '\\' && next == '\n';
        const bool wordStarts = level.quoting == Quoting::NONE && !EndsWord(c) && afterWordEnd && !lineContinuation;
        if (wordStarts) {
            bool known = true;
            int end = i;
            const QString word = WordText(commandTemplate, i, known, end);
            level.wordStart = i;
            if (known && level.substitution && (word == "case" || word == "[[")) {
                // The ")" of a case pattern or of a [[ =~ ]] pattern does not end the $( ... ).
                untracked = true;
            }
            if (level.conditional) {
                // Only an unquoted "]]" ends the test.
                if (known && word == "]]" && commandTemplate.midRef(i, 2) == "]]") {
                    level.conditional = false;
                    level.commandPosition = false;
                }
            } else if (known && word == "[[") {
                level.conditional = true;
            } else if (known && word == "{") {
                level.commandPosition = true;
            } else if (FollowsRedirection(commandTemplate, i) ||
                       IsDescriptor(word, end < size ? commandTemplate[end] : QChar())) {
                // A redirection's file or descriptor: the command is before or after it.
            } else if (!level.commandPosition) {
                level.optionV = level.optionV || (known && word == "-v");
            } else if (!IsAssignment(commandTemplate, i) && !(known && KeepsCommandPosition(word))) {
                level.commandPosition = false;
                level.use = known ? UseOf(word) : WordUse::DATA;
                level.optionV = false;
            }
        }

        if (placeholder) {
            if (level.quoting == Quoting::COMMENT) {
                result += commentText;
                i += 2;
                continue;
            }
            if (untracked || !PlaceholderAllowed(levels, commandTemplate)) {
                return false;
            }
            switch (level.quoting) {
            case Quoting::NONE:
                // A bare placeholder: the argument's blank-separated words, each quoted.
                result += wordText;
                i += 2;
                break;
            case Quoting::COMMENT:
                break;
            case Quoting::SINGLE:
            case Quoting::DOUBLE:
            case Quoting::ANSI: {
                // Inside a quoted word: end the quoting, add the argument single-quoted (never
                // expanded), and quote the rest of the word again. A quote that opens right
                // before the placeholder, or closes right after it, is left out, so that "{}"
                // and '{}' become just the quoted argument.
                const QString quote = level.quoting == Quoting::DOUBLE ? "\"" : "'";
                const QString reopen = level.quoting == Quoting::ANSI ? "$'" : quote;
                if (level.openQuote >= 0 && level.openQuote + level.openQuoteLength == result.size()) {
                    result.chop(level.openQuoteLength);
                } else {
                    result += quote;
                }
                result += wholeText;
                i += 2;
                if (i < size && commandTemplate[i] == quote[0]) {
                    level.quoting = Quoting::NONE;
                    level.openQuote = -1;
                    ++i;
                } else {
                    level.openQuote = result.size();
                    level.openQuoteLength = reopen.size();
                    result += reopen;
                }
                break;
            }
            }
            continue;
        }

        // Escapes: a backslash keeps the next character as it is (a "\{}" is no placeholder).
        if (c == '\\' && i + 1 < size &&
            (level.quoting == Quoting::NONE || level.quoting == Quoting::DOUBLE || level.quoting == Quoting::ANSI)) {
            if (level.quoting != Quoting::NONE && next == '{' && i + 2 < size && commandTemplate[i + 2] == '}') {
                // In quotes the shell keeps this backslash ("\{" is no escape there), so the
                // "{}" is a placeholder. The backslash is doubled: alone it would escape the
                // quote that ends the word before the argument.
                result += "\\\\";
                ++i;
                continue;
            }
            // The next character belongs to the word of the backslash; after a line continuation
            // a word begins where one would have begun at the backslash.
            if (level.quoting == Quoting::NONE && !(lineContinuation && afterWordEnd)) {
                wordGoesOnAt = i + 2;
            }
            result += commandTemplate.mid(i, 2);
            i += 2;
            continue;
        }

        auto open = [&](Quoting quoting, int length) {
            level.quoting = quoting;
            level.openQuote = result.size();
            level.openQuoteLength = length;
            result += commandTemplate.mid(i, length);
            i += length;
        };
        auto enterUnsupported = [&](QChar end, int length, int depth) {
            closer = end;
            unsupportedDepth = depth;
            result += commandTemplate.mid(i, length);
            i += length;
        };
        // Expansions in which quotes do not keep text literal, or which this filler does not
        // follow: arithmetic ($((...)), $[...], ((...))), ${...} and `...`.
        auto enterExpansion = [&]() {
            if (c == '$' && next == '(' && i + 2 < size && commandTemplate[i + 2] == '(') {
                enterUnsupported(')', 3, 2);
            } else if (c == '$' && next == '[') {
                enterUnsupported(']', 2, 1);
            } else if (c == '$' && next == '{') {
                enterUnsupported('}', 2, 1);
            } else if (c == '`') {
                enterUnsupported('`', 1, 1);
            } else if (level.quoting == Quoting::NONE && c == '(' && next == '(' && StartsWord(commandTemplate, i)) {
                enterUnsupported(')', 2, 2);
            } else if (c == '$' && next == '(') {
                result += "$(";
                i += 2;
                Level inner;
                inner.substitution = true;
                levels.push_back(inner);
            } else {
                return false;
            }
            return true;
        };
        // A new simple command begins after these; its name is the next word.
        auto endCommand = [&]() {
            const QChar before = i > 0 ? commandTemplate[i - 1] : QChar();
            // Not the "&" of ">&", "<&" or "&>", nor the "|" of ">|".
            if ((c == '&' && (before == '<' || before == '>' || next == '>')) || (c == '|' && before == '>')) {
                return;
            }
            level.commandPosition = true;
            level.use = WordUse::DATA;
            level.optionV = false;
        };

        switch (level.quoting) {
        case Quoting::NONE:
            if (c == '\'') {
                open(Quoting::SINGLE, 1);
            } else if (c == '"') {
                open(Quoting::DOUBLE, 1);
            } else if (c == '$' && next == '\'') {
                open(Quoting::ANSI, 2);
            } else if (c == '$' && next == '"') {
                open(Quoting::DOUBLE, 2);
                level.translated = true;
            } else if (enterExpansion()) {
                break;
            } else if (c == '[' && level.wordStart >= 0 &&
                       (i > level.wordStart ? NameLength(commandTemplate, level.wordStart) == i - level.wordStart
                                            : !QString(" \t\n[").contains(next))) {
                // An array subscript ("a[...]", or "[...]=" in a compound assignment), evaluated
                // as arithmetic; a "[" command or "[[" is followed by a blank or "[".
                enterUnsupported(']', 1, 1);
            } else if (c == '#' && wordStarts) {
                level.quoting = Quoting::COMMENT;
                result += c;
                ++i;
            } else if (c == '<' && next == '<' && i + 2 < size && commandTemplate[i + 2] == '<') {
                result += "<<<";
                i += 3;
            } else if (c == '<' && next == '<') {
                // A here-document: its lines begin after this line.
                hereDocumentFollows = true;
                result += "<<";
                i += 2;
            } else {
                if (c == '\n' && hereDocumentFollows) {
                    hereDocument = true;
                } else if (level.substitution && c == '(') {
                    ++level.parentheses;
                } else if (level.substitution && c == ')') {
                    if (level.parentheses == 0) {
                        levels.pop_back();
                        wordGoesOnAt = i + 1;
                        result += c;
                        ++i;
                        break;
                    }
                    --level.parentheses;
                }
                if (QString(";&|\n()").contains(c)) {
                    endCommand();
                }
                result += c;
                ++i;
            }
            break;
        case Quoting::SINGLE:
        case Quoting::ANSI:
            if (c == '\'') {
                level.quoting = Quoting::NONE;
                level.openQuote = -1;
            }
            result += c;
            ++i;
            break;
        case Quoting::DOUBLE:
            if (c == '"') {
                level.quoting = Quoting::NONE;
                level.openQuote = -1;
                level.translated = false;
                result += c;
                ++i;
            } else if (!enterExpansion()) {
                result += c;
                ++i;
            }
            break;
        case Quoting::COMMENT:
            if (c == '\n') {
                level.quoting = Quoting::NONE;
                hereDocument = hereDocumentFollows;
                endCommand();
            }
            result += c;
            ++i;
            break;
        }
    }
    return true;
}

QString Command::FillTemplateQuoted(const QString& commandTemplate, const QString& argument)
{
    QString result;
    return FillTemplate(commandTemplate, argument, result) ? result : QString();
}

QString Command::VerifyTemplate(const QString& commandTemplate)
{
    QString result;
    if (FillTemplate(commandTemplate, "x", result)) {
        return QString();
    }
    return "The command template places the argument inside backquotes, a ${...} or arithmetic expansion, an array "
           "subscript, a [[ ]] test, a $\"...\" string, a here-document or the words of a command that evaluates "
           "them (such as let), or after text the shell reads in a way not followed here, where it cannot be kept "
           "literal.";
}

QString Command::GetFullCommand() const
{
    const QString filledTemplate = GetTemplate();
    if (!filledTemplate.contains("{}")) {
        return filledTemplate;
    }
    if (!IsBuiltinCommand()) {
        QString text = filledTemplate;
        return text.replace("{}", editableCommand);
    }
    return FillTemplateQuoted(filledTemplate, editableCommand);
}

Command::ArgumentForm Command::ArgumentFormOfName(const QString& commandName)
{
    if (commandName == kCameraTarnCommandName) {
        return ArgumentForm::NUMBERS;
    }
    if (commandName == kModifyJoxAddressCommandName) {
        return ArgumentForm::ADDRESS;
    }
    return ArgumentForm::TEXT;
}

QString Command::VerifyArgument(const QString& text) const
{
    if (!IsBuiltinCommand()) {
        return QString();
    }
    return VerifyArgument(text, argumentForm);
}

QString Command::VerifyArgument(const QString& text, ArgumentForm form)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return "The argument may hold printable ASCII characters only.";
        }
    }
    if (form == ArgumentForm::NUMBERS) {
        static const QRegularExpression numbers("^ *([0-9]{1,9} *)*$");
        if (!numbers.match(text).hasMatch()) {
            return "The argument must be decimal numbers separated by blanks.";
        }
    } else if (form == ArgumentForm::ADDRESS) {
        const QStringList parts = text.split(' ');
        if (parts.size() != 2 || !IsIpv4(parts[0]) || !IsPort(parts[1])) {
            return "The argument must be an IPv4 address, a blank and a port from 1 to 65535.";
        }
    }
    return QString();
}

QString Command::GetCommandExecutable(const QString& command, const QString& separator) const
{
    const int found = command.indexOf(separator);
    return found < 0 ? command : command.left(found);
}

QString Command::GetLastCommand(const QString& command, const QString& separator) const
{
    const int found = command.indexOf(separator);
    return found < 0 ? command : command.mid(found + separator.size());
}

void Command::Execute()
{
    if (status.load() != STANDBY) {
        LogRemoteCommands(Tarn::Debug, name.toStdString() + " is not standby, No need to call Execute.");
        return;
    }
    QString warning = VerifyArgument(editableCommand);
    if (warning.isEmpty() && IsBuiltinCommand()) {
        warning = VerifyTemplate(GetTemplate());
    }
    SetStatus(LAUNCHING);
    Q_EMIT AboutToChangeExecutionStatus();
    if (!warning.isEmpty() || !session || connectionManager == nullptr) {
        LogRemoteCommands(Tarn::Warn, "The argument of " + name.toStdString() + " is refused. " + warning.toStdString());
        SetStatus(STANDBY);
        Q_EMIT ExecutionStatusChanged(STANDBY);
        Q_EMIT LaunchCommandFailed("The argument of the command is refused. " + warning);
        return;
    }
    // In braces and on a line of its own, so that a trailing "&" or comment does not swallow
    // the exit that ends the shell with the command.
    const std::string text = ("{ " + GetFullCommand() + "\n}; exit").toUtf8().toStdString();
    const Connection connection = connectionManager->GetCurrentConnection();
    session->Connect(connection, [this, text](const Session::Status& result) {
        if (result != Session::SUCCESS) {
            SetStatus(STANDBY);
            Q_EMIT ExecutionStatusChanged(STANDBY);
            Q_EMIT LaunchCommandFailed(QString::fromStdString(session->GetErrorDescription()));
            return;
        }
        session->Exec(text, [this](const std::string& piece) { OnOutput(piece); });
    });
}

void Command::OnOutput(const std::string& piece)
{
    ExecutionStatus expected = LAUNCHING;
    if (status.compare_exchange_strong(expected, RUNNING)) {
        Q_EMIT ExecutionStatusChanged(RUNNING);
    }
    if (piece.find(session->GetCmdExitCodePrefix()) != std::string::npos) {
        expected = RUNNING;
        if (status.compare_exchange_strong(expected, STANDBY)) {
            Q_EMIT ExecutionStatusChanged(STANDBY);
        }
    }
    // Remote output may hold secrets: only its size is logged.
    LogRemoteCommands(Tarn::Debug, name.toStdString() + " received " + std::to_string(piece.size()) + " bytes of output.");
    Q_EMIT ReceivedOutput(QString::fromUtf8(piece.data(), static_cast<int>(piece.size())));
}

void Command::CheckCommandValidity()
{
    if (!ShouldVerifyValidity()) {
        return;
    }
    if (status.load() != STANDBY) {
        LogRemoteCommands(Tarn::Debug, name.toStdString() + " is not standby, can not check command validity.");
        return;
    }
    if (!session || connectionManager == nullptr) {
        return;
    }
    SetStatus(CHECKING_VALIDITY);
    Q_EMIT AboutToCheckCommandValidity();
    QString executable = GetFullCommand();
    for (const QString separator : {" ", "&&", "||", ";"}) {
        executable = GetCommandExecutable(executable, separator);
    }
    const std::string text = ("which " + SingleQuote(executable) + ";exit").toUtf8().toStdString();
    const Connection connection = connectionManager->GetCurrentConnection();
    session->Connect(connection, [this, text](const Session::Status& result) {
        if (result != Session::SUCCESS) {
            SetStatus(STANDBY);
            Q_EMIT CommandValidityChecked(false);
            Q_EMIT CheckCommandValidityFailed(QString::fromStdString(session->GetErrorDescription()));
            return;
        }
        session->Exec(text, [this](const std::string& piece) { OnCheckOutput(piece); });
    });
}

void Command::OnCheckOutput(const std::string& piece)
{
    LogRemoteCommands(Tarn::Debug, name.toStdString() + " validity check received " + std::to_string(piece.size()) + " bytes.");
    if (piece.find(session->GetCmdExitCodePrefix()) == std::string::npos) {
        return;
    }
    session->Terminate([this]() {
        session->Disconnect([this]() {
            SetStatus(STANDBY);
            Q_EMIT CommandValidityChecked(session->GetLastExitCode() == 0);
        });
    });
}

void Command::Terminate(std::function<void()> done)
{
    if (status.load() != RUNNING || !session) {
        LogRemoteCommands(Tarn::Debug, name.toStdString() + " is not running, No need to call terminate.");
        if (done) {
            done();
        }
        return;
    }
    SetStatus(TERMINATING);
    Q_EMIT AboutToChangeExecutionStatus();
    session->Terminate([this, done]() {
        session->Disconnect([this, done]() {
            ExecutionStatus expected = TERMINATING;
            if (status.compare_exchange_strong(expected, STANDBY)) {
                Q_EMIT ExecutionStatusChanged(STANDBY);
            }
            if (done) {
                done();
            }
        });
    });
}

// ---- compiled-in built-in commands -------------------------------------------------

BuiltinCommand::BuiltinCommand(QObject* parent) : Command(parent)
{
    SetIsBuiltinCommand(true);
    SetShouldVerifyValidity(true);
}

CameraTarnCommand::CameraTarnCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kCameraTarnCommandName);
    SetTemplate("/opt/platform/qbx_platform/script/camera_tarn_start.sh {}");
    SetEditableCommand("71 72 73 74 75 76 77 78 79 80 81 82 83 84");
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW | HAS_EDIT);
    SetArgumentForm(ArgumentForm::NUMBERS);
    SetCommandDescription("This command is used to start the camera_tarn forwarding application to forward H.265 "
                          "data streams to the Tarn.");
}

LidarTarnCommand::LidarTarnCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kLidarTarnCommandName);
    SetTemplate("/opt/platform/qbx_platform/script/lidar_tarn_start.sh");
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW);
    SetCommandDescription("This command is used to start the lidar_tarn forwarding application to forward point "
                          "cloud data to the Tarn.");
}

RadarTarnCommand::RadarTarnCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kRadarTarnCommandName);
    SetTemplate("/opt/platform/qbx_platform/script/radar_tarn_start.sh");
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW);
    SetCommandDescription("This command is used to start the radar_tarn forwarding application to forward the "
                          "radar tracking data and detection data to the Tarn.");
}

ModifyJoxAddressCommand::ModifyJoxAddressCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kModifyJoxAddressCommandName);
    // The address is one exact line of the file (grep -x -F), not a pattern or a substring.
    SetTemplate("export tarn_listen_address=\"{}\"; if [ -s /opt/cfg/conf_run/jox/jox_address.conf ] ; then "
                "grep -qxF -- \"$tarn_listen_address\" /opt/cfg/conf_run/jox/jox_address.conf || sed -i "
                "'$a'\"$tarn_listen_address\"'' /opt/cfg/conf_run/jox/jox_address.conf ; else echo "
                "\"$tarn_listen_address\" > /opt/cfg/conf_run/jox/jox_address.conf ; fi ; cat "
                "/opt/cfg/conf_run/jox/jox_address.conf");
    std::string ip = kDefaultIp;
    std::string port = kDefaultPort;
    GetTarnListenIpAndPort(ip, port);
    SetEditableCommand(QString("%1 %2").arg(QString::fromStdString(ip), QString::fromStdString(port)));
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW | HAS_EDIT);
    SetShouldVerifyValidity(false);
    SetArgumentForm(ArgumentForm::ADDRESS);
    SetCommandDescription("This command is used to add the IP address and port listened by the Tarn to the "
                          "jox_address.conf file. If an IP and port already exists in the jox_address.conf file, "
                          "it will not be added to the file. The forwarding applications obtain this IP address to "
                          "connect to the Tarn server.");
}

void ModifyJoxAddressCommand::GetTarnListenIpAndPort(std::string& ip, std::string& port)
{
    std::string root;
    if (ros::isInitialized()) {
        ros::NodeHandle().getParam("tarnPath", root);
    }
    if (root.empty()) {
        return;
    }
    const std::string path = Tarn::FileHander::RelativePathToAbsolutePath(root + "/config/settings.json");
    rapidjson::Document document;
    if (Tarn::ConfigFileTool::ReadJsonFile(path, document) != 0 || !document.IsObject()) {
        return;
    }
    // The values go into a shell command on the vehicle: only an address and a port pass.
    if (document.HasMember("ip") && document["ip"].IsString()) {
        const QString value = QString::fromUtf8(document["ip"].GetString());
        if (IsIpv4(value) && VerifyArgument(value, ArgumentForm::TEXT).isEmpty()) {
            ip = value.toStdString();
        } else {
            LogRemoteCommands(Tarn::Warn, "The \"ip\" of " + path + " is not an IPv4 address; " + ip + " is used.");
        }
    }
    if (document.HasMember("port") && document["port"].IsString()) {
        const QString value = QString::fromUtf8(document["port"].GetString());
        if (IsPort(value)) {
            port = value.toStdString();
        } else {
            LogRemoteCommands(Tarn::Warn, "The \"port\" of " + path + " is not a port from 1 to 65535; " + port + " is used.");
        }
    }
}

}  // namespace tarnview
