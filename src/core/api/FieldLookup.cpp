/*
 * Turns a field name into a value by trying the most specific source first: section and field
 * joined into one label, then the plain label, then the built-in names. The first non-empty value
 * wins, so a custom field labelled "email" comes before the item's username. A section that
 * matches nothing is no error; the search goes on as if none had been given.
 */
#include "api/FieldLookup.h"

#include "platform/Clock.h"
#include "text/Unicode.h"
#include "tools/TOTP.h"

namespace quenvar::FieldLookup {
namespace {

std::optional<std::string> currentCode(std::string_view secret) {
    if (auto totp = TOTP::parse(secret)) return totp->code(now());
    return std::nullopt;
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

// The built-in name: lower-cased without "-", "_" and blanks ("One-Time Password" → onetimepassword).
std::string builtInKey(std::string_view field) {
    std::string key = text::lowercased(field);
    std::erase_if(key, [](char c) { return c == '-' || c == '_' || c == ' '; });
    return key;
}

std::optional<std::string> builtIn(const Item& item, std::string_view field) {
    const std::string key = builtInKey(field);
    auto is = [&](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) {
            if (key == name) return true;
        }
        return false;
    };
    if (is({"password"})) return item.password();
    if (is({"username", "user", "email", "login"})) return item.username();
    if (is({"totp", "otp", "onetimepassword", "onetimecode", "code"})) {
        if (auto secret = item.totpSecret()) return currentCode(*secret);
        return std::nullopt;
    }
    if (is({"totpsecret", "otpsecret"})) return item.totpSecret();
    if (is({"notes", "note", "notesplain"})) return nonEmpty(item.notes);
    if (is({"url", "website", "urls", "hostname", "href"})) return item.primaryURL();
    if (is({"title", "name"})) return item.title;
    if (is({"id"})) return item.id.upper();
    if (is({"tags"})) {
        if (item.tags.empty()) return std::nullopt;
        // Tags work and home come out as "work,home", without a blank after the comma.
        std::string joined = item.tags.front();
        for (std::size_t i = 1; i < item.tags.size(); ++i) joined += "," + item.tags[i];
        return joined;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> value(const Item& item, std::string_view field, std::optional<std::string_view> section) {
    if (section) {
        // For section "Login" and field "PIN" the labels tried are "Login/PIN", "Login.PIN" and
        // "Login PIN", in that order.
        for (std::string_view joiner : {"/", ".", " "}) {
            const std::string label = std::string(*section) + std::string(joiner) + std::string(field);
            if (auto found = item.field(label); found && !found->value.empty()) return found->value;
        }
    }
    if (auto found = item.field(field); found && !found->value.empty()) {
        if (found->kind == FieldKind::totp) {
            // A secret that does not parse falls through to the return below, so the caller gets
            // the stored text; the built-in otp names give none in that case.
            if (auto code = currentCode(found->value)) return code;
        }
        return found->value;
    }
    return builtIn(item, field);
}

}  // namespace quenvar::FieldLookup
