/*
 * Reads the XML form of a table with pugixml and writes it back. Both Load overloads build an
 * XmlLoad and call Run, whose Walk goes through the elements in document order: Column adds to the
 * table, StartRecord opens a record and Field fills it. The open record waits in `current` until
 * the next Record element or the end of Run hands it to the table. A bad field is logged and
 * skipped, while an exception ends the load and is turned into false by Load. In the other
 * direction, Save writes the text that ToText builds.
 */
#include "framework/data/XmlParser.h"

#include "framework/core/Culture.h"
#include "framework/core/EnumUtils.h"
#include "framework/core/GeneralUtils.h"
#include "framework/data/TextUtils.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "platform/Console.h"

#include <charconv>
#include <limits>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace Basalt {

namespace {

// Raised inside a load; ends it with the failure message.
class XmlLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Matches the exact name and answers nullopt instead of raising, so that LocalizedTexts can pass
// over child elements that name no locale.
std::optional<Locale> LocaleNamed(std::string_view name)
{
    for (const auto& [text, locale] : EnumInfo<Locale>::VALUES)
        if (text == name)
            return locale;
    return std::nullopt;
}

// One load's state: the table, the mode and the record being filled.
struct XmlLoad {
    DataTable& dbf;
    bool editor;
    // Empty until the first Record element; Field relies on this to notice a field that stands
    // before any record.
    std::optional<Record> current;
    // The first column texts met in Fields (as written) with their pooled names and their
    // columns' types; a new Column may change the types, so it empties the list. A document
    // naming ever new columns is looked up afresh past the first few, so a look-up stays short.
    struct Named {
        std::string text;
        ColumnName name;
        DataType type;
    };
    static constexpr size_t NAMED_KEPT = 64;
    std::vector<Named> named;
    // Holds the latest look-up that found the list full, so that NamedAs can still return a
    // reference. The next such look-up overwrites it.
    Named unkept;

    // The reference is good only until the next call or the next Column element, since the list
    // may grow, be cleared, or `unkept` be replaced. Field uses it up before either can happen.
    const Named& NamedAs(std::string_view text)
    {
        for (const Named& entry : named)
            if (entry.text == text)
                return entry;
        // Entries are keyed by the text exactly as written, so "ID" and "id" take two places in
        // the list.
        Named entry { std::string(text), ColumnName(text), dbf.GetDataType(text) };
        if (named.size() >= NAMED_KEPT)
            return unkept = std::move(entry);
        return named.emplace_back(std::move(entry));
    }

    void Column(const pugi::xml_node& node)
    {
        const pugi::xml_attribute name = node.attribute("name");
        const pugi::xml_attribute type = node.attribute("type");
        // The error does not end the method: pugixml gives an empty string for a missing
        // attribute, and the lines below go on with that.
        if (!name || !type)
            Log::DataTable().Error("DbfXml.LoadColumn() - a column of {0} has no name or no type", dbf.ToString());
        // The type needs its namespace here because this struct has a method of the same name; the
        // same goes for Field below.
        Basalt::Column column;
        column.m_name = name.value();
        column.m_dataType = EnumUtils::GetEnum<DataType>(type.value(), false); // raises for an unknown type
        if (editor)
            column.m_comment = node.attribute("comment").value();
        dbf.AddColumn(std::move(column));
        named.clear();
    }

    // A record is handed over only when the next one starts. With one Record nested in another,
    // the outer one is added as soon as the inner begins, and any later Field goes to the inner.
    void StartRecord()
    {
        if (current)
            dbf.AddRecord(std::move(*current));
        current.emplace();
    }

    // Nothing is added to the record until the value has been read, so each early return leaves
    // the record as it was.
    void Field(const pugi::xml_node& node)
    {
        const pugi::xml_attribute columnAttribute = node.attribute("column");
        if (!columnAttribute) {
            Log::DataTable().Error("DbfXml.LoadField() - failed to load field, has no column specified");
            return;
        }
        const std::string_view column = columnAttribute.value();
        if (!current)
            throw XmlLoadError("DbfXml.LoadField() - field " + std::string(column) + " stands before any Record");
        // The first field read for a column wins. One that failed to parse was never added, so a
        // later Field for the same column is still accepted.
        if (current->HasField(column)) {
            Log::DataTable().Error("DbfXml.LoadField() - failed to load field, duplicate column definition for {0}", column);
            return;
        }
        const Named& columnNamed = NamedAs(column);
        Basalt::Field field { columnNamed.name, {}, std::nullopt };
        const DataType type = columnNamed.type;
        if (type == DataType::LOC_STRING) {
            if (!LocalizedTexts(node, field))
                return;
        } else {
            // An element without text gives an empty string, which is stored as an empty text for
            // Int, Float and Bool columns too, not as 0 or false.
            const std::string_view text = node.text().get();
            if (text.empty()) {
                field.m_value = std::string();
            } else if (type == DataType::INT) {
                int32_t value = 0;
                if (!Detail::ParseIntCell(text, value)) {
                    Log::DataTable().Error("DbfXml.LoadField() - failed to parse an int for field {0}", column);
                    return;
                }
                field.m_value = value;
            } else if (type == DataType::FLOAT) {
                float value = 0;
                if (!Detail::ParseFloatCell(text, value)) {
                    Log::DataTable().Error("DbfXml.LoadField() - failed to parse a float for field {0}", column);
                    return;
                }
                field.m_value = value;
            } else if (type == DataType::BOOL) {
                bool value = false;
                if (!GeneralUtils::TryParseBool(text, value)) {
                    Log::DataTable().Error("DbfXml.LoadField() - failed to parse a bool for field {0}", column);
                    return;
                }
                field.m_value = value;
            } else {
                // Takes in texts, asset paths, arrays and columns the table does not know: "3|4|5"
                // in an Int[] column stays that one string.
                field.m_value = std::string(text);
            }
        }
        current->AddField(std::move(field));
    }

    // Fills the id and the texts of `field`; false means the id was bad, and Field then drops the
    // whole field, texts included.
    bool LocalizedTexts(const pugi::xml_node& node, Basalt::Field& field)
    {
        const std::string_view id = node.attribute("loc_ID").value();
        if (!GeneralUtils::Trim(id).empty()) {
            int64_t value = 0;
            // Parsing to 64 bits lets the range be checked before narrowing: 4294967295 is
            // accepted, 4294967296 fails here, and -1 passes to the next test, which has its own
            // message.
            if (!GeneralUtils::TryParseLong(id, *Culture::Invariant(), value) || value > std::numeric_limits<uint32_t>::max()) {
                Log::DataTable().Error("XML.loadField() - failed to parse loc_ID as int for field {0}", field.m_columnName);
                return false;
            }
            if (value < 0) {
                Log::DataTable().Error("XML.loadField() - negative number found when parsing loc_ID for field {0}", field.m_columnName);
                return false;
            }
            field.m_locID = static_cast<uint32_t>(value);
        }
        Log::DataTable().Info("Xml Load Field.LocalizedString {0}", field.m_columnName);
        LocTexts texts;
        size_t children = 0;
        // Counts the element children first so that room is reserved once; names that are no
        // locale are counted too, so the reserve may be larger than needed.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            children += child.type() == pugi::node_element;
        texts.Reserve(children);
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::optional<Locale> locale = LocaleNamed(child.name());
            if (!locale)
                continue;
            const std::string_view text = child.text().get();
            // Only a backslash starts an escape: a text without one decodes to itself.
            const bool plain = editor || text.find('\\') == std::string_view::npos;
            // Editor mode keeps the escapes as written; game mode decodes them, but only for texts
            // that hold a backslash.
            texts.Add({ *locale, plain ? std::string(text) : TextUtils::DecodeWhitespaces(text) });
        }
        Log::DataTable().Info("Xml Finished Localized String {0}", texts.Size());
        field.m_value = std::move(texts);
        return true;
    }

    // Calls itself for each level of nesting. The root element falls into the last branch, so its
    // name does not matter. Children of Column and Field are not walked here.
    void Walk(const pugi::xml_node& parent)
    {
        for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element)
                continue;
            const std::string_view name = node.name();
            if (name == "Column") {
                // A Column must stand before the fields that use it, since a field's type is
                // looked up when the field is met.
                Column(node);
            } else if (name == "Record") {
                StartRecord();
                Walk(node);
            } else if (name == "Field") {
                Field(node);
            } else {
                Walk(node);
            }
        }
    }

    // Walks what was parsed (all of a sound document, the part before the fault of a broken
    // one) and appends the last record; raises on a structural error.
    void Run(const pugi::xml_document& document, const pugi::xml_parse_result& parsed)
    {
        // Comes before the parse result is checked, so that what precedes a fault in the document
        // still reaches the table.
        Walk(document);
        // No further Record element follows the last one to push it into the table, so it is done
        // here. An exception out of Walk skips this step, and the record still open is then not
        // added.
        if (current) {
            dbf.AddRecord(std::move(*current));
            current.reset();
        }
        if (!parsed)
            throw XmlLoadError(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    }
};

// Prefers the trace the exception carries. Otherwise the trace is taken here, inside the handler,
// so it shows where the error was caught and not where it was raised.
std::string StackTraceOf(const std::exception& e)
{
    if (const auto* carrier = dynamic_cast<const IStackTraceCarrier*>(&e))
        return carrier->StackTrace();
    return Platform::Console::CurrentStackTrace();
}

} // namespace

bool XmlParser::Load(DataTable& dbf, const std::string& path, bool editor)
{
    XmlLoad load { dbf, editor, std::nullopt, {}, {} };
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8);
        // With these two results there is no content to walk, so the load ends at once with the
        // path in the message. Other parse errors go on to Run, which first keeps the part that
        // could be read.
        if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error)
            throw XmlLoadError(std::string(parsed.description()) + ": " + path);
        load.Run(document, parsed);
        return true;
    } catch (const std::exception& e) {
        Log::DataTable().Error("XmlParser.LoadDbf() - failed to load. Exception=\"{0}\"\n{1}", e.what(), StackTraceOf(e));
        return false;
    }
}

bool XmlParser::Load(DataTable& dbf, std::string_view xml)
{
    XmlLoad load { dbf, false, std::nullopt, {}, {} };
    try {
        pugi::xml_document document;
        // load_buffer parses its own copy, so the caller's text is not changed and need not end
        // with a zero.
        const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
        load.Run(document, parsed);
        return true;
    } catch (const std::exception& e) {
        Log::DataTable().Error("XmlParser.LoadDbf() - failed to load. Exception=\"{0}\"", e.what());
        return false;
    }
}

std::string XmlParser::ToText(const DataTable& dbf)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("Dbf");
    for (const Basalt::Column& column : dbf.Columns()) {
        pugi::xml_node node = root.append_child("Column");
        node.append_attribute("name") = column.m_name.c_str();
        // Writes the display name, the same spelling that Load looks up in exact case.
        node.append_attribute("type") = std::string(DataTypeDisplayName(column.m_dataType)).c_str();
        if (!column.m_comment.empty())
            node.append_attribute("comment") = column.m_comment.c_str();
    }
    for (const Record& record : dbf.Records()) {
        pugi::xml_node recordNode = root.append_child("Record");
        for (const Basalt::Field& field : record.Fields()) {
            pugi::xml_node node = recordNode.append_child("Field");
            node.append_attribute("column") = field.m_columnName.c_str();
            // The column's type decides how the field is written, not the kind of value it holds;
            // each branch then checks that the value fits.
            const DataType type = dbf.GetDataType(field.m_columnName);
            const FieldValue& value = field.m_value;
            if (type == DataType::LOC_STRING) {
                if (const auto* texts = std::get_if<LocTexts>(&value))
                    for (const LocValue& text : texts->Values())
                        node.append_child(std::string(EnumUtils::GetName(text.m_locale)).c_str())
                            .text()
                            .set(TextUtils::EncodeWhitespaces(text.m_value.value_or("")).c_str());
                // Attributes belong to the start tag, so adding the id after the child elements
                // does not change where it is written.
                if (field.m_locID)
                    node.append_attribute("loc_ID") = static_cast<unsigned long long>(*field.m_locID);
            } else if (type == DataType::INT) {
                // An empty Int field is held as an empty text, so no number is found and the
                // element stays empty, which Load reads back as an empty text.
                if (const auto* number = std::get_if<int32_t>(&value))
                    node.text().set(std::to_string(*number).c_str());
            } else if (type == DataType::FLOAT) {
                if (const auto* number = std::get_if<float>(&value))
                    node.text().set(Detail::FloatText(*number).c_str());
            } else if (type == DataType::BOOL) {
                if (const auto* flag = std::get_if<bool>(&value))
                    node.text().set(*flag ? "True" : "False");
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                node.text().set(text->c_str());
            }
        }
    }
    std::ostringstream out;
    document.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

bool XmlParser::Save(const DataTable& dbf, const std::string& path)
{
    // The document is complete in memory before the file is touched. An empty error text means
    // success.
    if (const std::string error = FileUtils::WriteFileAtomically(path, ToText(dbf)); !error.empty()) {
        Log::DataTable().Error("DbfXml.SaveDbf() - failed to save {0}. Exception=\"{1}\"", path, error);
        return false;
    }
    return true;
}

} // namespace Basalt
