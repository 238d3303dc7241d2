// The vault and item routes: GET /v1/vaults[/<vault>], GET /v1/read?ref=, GET /v1/vudududuza,
// GET|POST /v1/items, and GET|PUT|PATCH|DELETE /v1/items/<item> with its /totp, /fields/<label>,
// /document (/files) and /share. The shapes, lookups and operations they use live in api/, shared
// with the MCP tools. A changing route runs: store change, activity entry, vaultDidChange, reply.

#include <charconv>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/BodyMembers.h"
#include "api/FieldLookup.h"
#include "api/ItemJson.h"
#include "api/ItemLookup.h"
#include "api/ItemOperations.h"
#include "platform/Clock.h"
#include "refs/SecretReference.h"
#include "server/Router.h"
#include "store/VaultStore.h"
#include "text/Base64.h"
#include "text/Split.h"
#include "text/Unicode.h"
#include "tools/TOTP.h"
#include "tools/Vudududuza.h"

namespace quenvar {
namespace {

using json::Json;

// Answers requests on an open vault by splitting the path into decoded segments and choosing a
// handler from the method, the second segment and the segment count. One request object carries
// the store, the client and two callbacks, for the activity log and for announcing changes,
// through the handlers. Item routes first locate the item and work on a copy of it. Failures are
// thrown as API errors for the router to turn into replies. Handlers reply at once except sharing,
// whose reply is finished later and so must not touch the request object.
constexpr std::string_view kNoSuchRoute = "No such route";
constexpr std::string_view kMethodNotAllowed = "Method not allowed";
constexpr std::string_view kPassRef = "Pass ?ref=qvr://Item/field";
constexpr std::string_view kNoOneTimePassword = "No one\u2011time password on this item";
constexpr std::size_t kDefaultListLimit = 100;

// Marked noreturn so that handlers returning a value may end with this call.
[[noreturn]] void noSuchRoute() { throw APIError(404, std::string(kNoSuchRoute)); }

// The path's segments, empty ones dropped, each percent-decoded on its own (a malformed escape is
// kept as sent), so that "%2F" stays inside its segment and a title holding "/" can be named.
std::vector<std::string> pathSegments(std::string_view path) {
    std::vector<std::string> segments;
    // Splitting comes before decoding; the other order would turn an escaped slash into a
    // separator. Dropped empty pieces mean "/v1/items/" has two segments and is treated as the
    // list.
    for (const std::string_view piece : text::splitDroppingEmpty(path, '/')) {
        segments.push_back(text::percentDecode(piece).value_or(std::string(piece)));
    }
    return segments;
}

// How many items a list keeps: `limit` as a whole decimal number (optional sign, digits only),
// else 100. A negative limit keeps none; one beyond 64 bits keeps all.
std::size_t listLimit(const std::string* text) {
    if (!text || text->empty()) return kDefaultListLimit;
    std::string_view digits = *text;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts none for an unsigned value.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A lone sign or stray characters give the default instead of an error: "+" and "12x" both
    // mean 100.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultListLimit;
    // Decided before the number is read, so "-5" and a negative number of any length both give 0.
    if (negative) return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars leaves value untouched on overflow, so without this test 18446744073709551616
    // would keep 0 items instead of all. Nothing else can fail, as the text is known to be digits.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

// One request to the vault routes, with what it needs to answer and to report.
struct VaultRequest {
    const HTTPRequest& request;
    VaultStore& store;
    const APIClient& client;
    std::vector<std::string> segments;
    std::function<void(const std::string& action, const std::string& detail)> record;
    std::function<void()> vaultDidChange;

    // Null means the parameter was not sent; one sent without a value comes back as an empty
    // string, and the callers below treat the two differently.
    const std::string* query(const std::string& key) const {
        auto it = request.query.find(key);
        return it == request.query.end() ? nullptr : &it->second;
    }
    std::optional<std::string> queryValue(const std::string& key) const {
        const std::string* value = query(key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    // The view points into the request's query map, so it must not outlive the request.
    std::optional<std::string_view> vaultFilter() const {
        const std::string* vault = query("vault");
        return vault ? std::optional<std::string_view>(*vault) : std::nullopt;
    }
    // Parses afresh on each call, so a handler should keep the result. A body nested too deeply
    // throws a 400 here.
    Json body() const { return Router::jsonBody(request); }
};

HTTPResponse vaults(const VaultRequest& r) {
    if (r.segments.size() == 2) {
        Json list = Json::array();
        for (const Vault& vault : r.store.visibleVaults()) list.push_back(api::vaultJSON(r.store, vault, r.client));
        return HTTPResponse::json(list);
    }
    // The third segment names one vault; anything longer is an unknown route.
    if (r.segments.size() == 3) {
        return HTTPResponse::json(api::vaultJSON(r.store, api::findVault(r.store, r.segments[2]), r.client));
    }
    noSuchRoute();
}

HTTPResponse readReference(const VaultRequest& r) {
    const std::string* text = r.query("ref");
    const auto reference = text ? SecretReference::parse(*text) : std::nullopt;
    // A missing ref, one that does not parse and extra path segments share one 400, whose text
    // shows the expected form.
    if (r.segments.size() != 2 || !reference) throw APIError(400, std::string(kPassRef));
    const api::Resolved resolved = api::resolve(*reference, r.store, r.client);
    // Logged after the reference has resolved, so a failed lookup leaves no entry. The entry names
    // the item and field but never the value.
    r.record("read reference", resolved.item.title + " / " + reference->field);
    return HTTPResponse::json(api::readReply(resolved.value, resolved.item, reference->field));
}

HTTPResponse audit(const VaultRequest& r) {
    std::vector<Item> items;
    // Starts from the candidates for this client, so the score and findings depend on who asks.
    // The items are copied because the report takes them by value in one vector.
    for (const Item* item : api::candidates(r.store, r.client)) items.push_back(*item);
    const VudududuzaReport report = Vudududuza::offlineReport(items);
    Json findings = Json::array();
    for (const auto& finding : report.findings) findings.push_back(api::findingJSON(r.store, finding));
    return HTTPResponse::json({{"score", report.score}, {"findings", std::move(findings)}});
}

HTTPResponse listItems(const VaultRequest& r) {
    api::ItemFilter filter;
    filter.query = r.queryValue("q");
    filter.url = r.queryValue("url");
    filter.vault = r.queryValue("vault");
    // The singular name wins whenever it is present, even when empty: "?category=&categories=x"
    // filters with an empty text, not with x. Tags follow the same rule.
    filter.categories = r.query("category") ? r.queryValue("category") : r.queryValue("categories");
    filter.tags = r.query("tag") ? r.queryValue("tag") : r.queryValue("tags");
    const std::vector<const Item*> items = api::listItems(r.store, r.client, filter);
    // The entry shows one filter, the URL ahead of the search text; a list narrowed just by vault,
    // category or tag is logged as "all".
    r.record("listed items", filter.url ? *filter.url : filter.query ? *filter.query : "all");
    // Applied after filtering. Taking the smaller number keeps the loop in range even when
    // listLimit returns the largest size.
    const std::size_t limit = std::min(listLimit(r.query("limit")), items.size());
    Json list = Json::array();
    for (std::size_t i = 0; i < limit; ++i) list.push_back(api::summary(r.store, *items[i]));
    return HTTPResponse::json(list);
}

HTTPResponse createItem(const VaultRequest& r) {
    // The body is parsed before createItem runs, so a refused body leaves the store as it was. The
    // reply and the log use the item handed back, not what was sent.
    const Item item = api::createItem(r.store, r.body(), r.client);
    r.record("saved item", item.title);
    r.vaultDidChange();
    return HTTPResponse::json(api::full(r.store, item), 201);
}

HTTPResponse readItem(const VaultRequest& r, const Item& item) {
    // The reply below is built from the copy located earlier, not from the item as it stands after
    // this call.
    r.store.touch(item.id);
    r.record("read item", item.title);
    return HTTPResponse::json(api::full(r.store, item));
}

HTTPResponse updateItem(const VaultRequest& r, const Item& item) {
    // PUT and PATCH both arrive here and are handled alike. The log and the reply use the returned
    // item, so a renamed item appears under its new title.
    const Item stored = api::updateItem(r.store, item, r.body());
    r.record("updated item", stored.title);
    r.vaultDidChange();
    return HTTPResponse::json(api::full(r.store, stored));
}

HTTPResponse trashItem(const VaultRequest& r, const Item& item) {
    // The item passed in is a copy, so its title and id remain usable after the store has moved
    // the original.
    r.store.trash(item.id);
    r.record("moved to trash", item.title);
    r.vaultDidChange();
    return HTTPResponse::json(api::trashReply(item));
}

HTTPResponse oneTimeCode(const VaultRequest& r, const Item& item) {
    const auto secret = item.totpSecret();
    // An item without a secret and one whose secret does not parse give the same 404.
    const auto totp = secret ? TOTP::parse(*secret) : std::nullopt;
    if (!totp) throw APIError(404, std::string(kNoOneTimePassword));
    r.record("read one\u2011time code", item.title);
    // One moment serves both values. Reading the clock twice could pair a code from one period
    // with the seconds left in the next.
    const Timestamp at = now();
    return HTTPResponse::json(api::totpReply(totp->code(at), totp->secondsRemaining(at)));
}

HTTPResponse readField(const VaultRequest& r, const Item& item, const std::string& label) {
    const auto value = FieldLookup::value(item, label);
    if (!value) throw APIError(404, api::noFieldMessage(label, std::nullopt, item.title, false));
    // A label can have a value without item.field() finding a field for it, so a kind is assumed
    // first: "password" in any case is concealed, other labels are text. A field that is found
    // overrides this with its own kind.
    FieldKind kind = text::lowercased(label) == "password" ? FieldKind::concealed : FieldKind::text;
    if (auto field = item.field(label)) kind = field->kind;
    r.record("read field", item.title + " / " + label);
    return HTTPResponse::json(api::fieldReply(label, *value, kind, item.id));
}

HTTPResponse downloadDocument(const VaultRequest& r, const Item& item) {
    const std::string* label = r.query("field");
    // Without ?field= no label is passed, and api::document settles which file is meant.
    const Field& file = api::document(item, label ? std::optional<std::string_view>(*label) : std::nullopt);
    r.record("downloaded document", item.title + " / " + api::shownFileName(file));
    return HTTPResponse::json(api::documentJSON(item.id, file));
}

// The sealing runs beside the main queue; the activity and the reply follow on it.
Eventually<HTTPResponse> shareItem(const VaultRequest& r, const Item& item) {
    // Read now, while the request still exists; the continuation below runs after r is gone and
    // therefore captures copies. vaultDidChange is not called, since sharing leaves the store as
    // it is.
    const Json body = r.body();
    return api::sealShare(item, api::textMember(body, "passphrase"), api::integerMember(body, "expiresDays"))
        .then([record = r.record, title = item.title](const api::SealedShare& share) {
            record("shared item", title);
            return HTTPResponse::json(
                api::shareReply(api::shareFileName(title), share.fileBytes, share.passphrase, share.expiresAt));
        });
}

Eventually<HTTPResponse> items(const VaultRequest& r) {
    const std::string& method = r.request.method;
    const auto& s = r.segments;
    if (s.size() == 2) {
        if (method == "GET") return listItems(r);
        if (method == "POST") return createItem(r);
        // Only a method the routes know is "not allowed" here; any other text ("get", "HEAD")
        // names no route at all, as it does on every other path.
        if (method == "PUT" || method == "PATCH" || method == "DELETE") {
            throw APIError(405, std::string(kMethodNotAllowed));
        }
        noSuchRoute();
    }
    // The item is found first: a reference that names nothing answers so whatever follows it.
    const Item item = api::locate(r.store, s[2], r.vaultFilter(), r.client);
    // From here a method that does not fit ends in 404, not 405: POST on a single item is an
    // unknown route.
    if (s.size() == 3) {
        if (method == "GET") return readItem(r, item);
        if (method == "PUT" || method == "PATCH") return updateItem(r, item);
        if (method == "DELETE") return trashItem(r, item);
    } else if (s.size() == 4) {
        if (method == "GET" && s[3] == "totp") return oneTimeCode(r, item);
        if (method == "GET" && (s[3] == "document" || s[3] == "files")) return downloadDocument(r, item);
        if (method == "POST" && s[3] == "share") return shareItem(r, item);
    } else if (s.size() == 5) {
        // The label was decoded as a segment of its own, so "/fields/a%2Fb" reads the field "a/b".
        if (method == "GET" && s[3] == "fields") return readField(r, item, s[4]);
    }
    noSuchRoute();
}

}  // namespace

Eventually<HTTPResponse> Router::routeVault(const HTTPRequest& request, VaultStore& store, const APIClient& client) {
    // The initialisers follow the member order of VaultRequest. Both callbacks hold this, so the
    // router must outlive any share still being sealed.
    VaultRequest r{request,
                   store,
                   client,
                   pathSegments(request.path),
                   // By value: a share records its activity after the request's frame is gone.
                   [this, name = client.name](const std::string& action, const std::string& detail) {
                       record(name, action, detail);
                   },
                   [this] {
                       // Takes the service again at the time of the call, so a host that has gone
                       // by then is skipped.
                       if (auto svc = service_.lock()) svc->vaultDidChange();
                   }};
    if (r.segments.size() < 2 || r.segments[0] != "v1") noSuchRoute();
    const std::string& method = request.method;
    const std::string& group = r.segments[1];
    if (method == "GET" && group == "vaults") return vaults(r);
    if (method == "GET" && group == "read") return readReference(r);
    if (method == "GET" && group == "vudududuza") return audit(r);
    // Passed on whatever the method, because items() chooses between 405 and 404 itself; the
    // groups above accept GET alone and otherwise end in 404.
    if (group == "items") return items(r);
    noSuchRoute();
}

}  // namespace quenvar
