/*
 * Builds the CSV in one string, row by row, passing each value through quoted() so that commas and
 * line breaks inside it cannot split a row. The JSON form is left to the payload encoder.
 */
#include "transfer/Exporter.h"

namespace quenvar::Exporter {
namespace {

void quoted(std::string& out, std::string_view value) {
    out.push_back('"');
    for (char c : value) {
        // A quote is written twice: a"b comes out as "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

std::string csv(const std::vector<Item>& items) {
    std::string out = "title,url,username,password,otpauth,notes,tags,category\n";
    std::string tags;
    for (const Item& item : items) {
        // The buffer is shared by all rows; without this, a row would repeat the tags of the rows
        // before it.
        tags.clear();
        for (std::size_t i = 0; i < item.tags.size(); ++i) {
            if (i > 0) tags.push_back(';');
            tags += item.tags[i];
        }
        quoted(out, item.title);
        out.push_back(',');
        // A missing value is written as an empty quoted cell, so each row keeps its eight columns.
        quoted(out, item.primaryURL().value_or(""));
        out.push_back(',');
        quoted(out, item.username().value_or(""));
        out.push_back(',');
        quoted(out, item.password().value_or(""));
        out.push_back(',');
        quoted(out, item.totpSecret().value_or(""));
        out.push_back(',');
        quoted(out, item.notes);
        out.push_back(',');
        quoted(out, tags);
        out.push_back(',');
        quoted(out, rawValue(item.category));
        out.push_back('\n');
    }
    return out;
}

std::string json(const VaultPayload& payload) { return encodePayloadPretty(payload); }

}  // namespace quenvar::Exporter
