/*
 * Answers whether a registrable domain is on a fixed list of sites, and hands out that list. The
 * array is the single source: twoFactorSites exposes it directly, while isTwoFactorSite searches a
 * hash set built from it on first use, so an edit to the array reaches both.
 */
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "tools/Vudududuza.h"

namespace quenvar::Vudududuza {
namespace {

// Widely used services that let every account turn on two-factor sign-in (authenticator app,
// security key or similar). Registrable domains only: a site's subdomains match through
// DomainMatcher::registrableDomain.
constexpr std::string_view kSites[] = {
    "google.com", "youtube.com", "gmail.com", "facebook.com",
    "instagram.com", "whatsapp.com", "twitter.com", "x.com",
    "linkedin.com", "microsoft.com", "live.com", "outlook.com",
    "office.com", "apple.com", "icloud.com", "amazon.com",
    "amazon.co.uk", "github.com", "gitlab.com", "bitbucket.org",
    "dropbox.com", "box.com", "slack.com", "discord.com",
    "zoom.us", "paypal.com", "stripe.com", "coinbase.com",
    "kraken.com", "binance.com", "reddit.com", "tumblr.com",
    "pinterest.com", "snapchat.com", "tiktok.com", "twitch.tv",
    "steampowered.com", "epicgames.com", "ea.com", "playstation.com",
    "xbox.com", "nintendo.com", "battle.net", "yahoo.com",
    "aol.com", "proton.me", "fastmail.com", "zoho.com",
    "evernote.com", "notion.so", "atlassian.com", "salesforce.com",
    "shopify.com", "wordpress.com", "squarespace.com", "godaddy.com",
    "namecheap.com", "cloudflare.com", "digitalocean.com", "heroku.com",
    "npmjs.com", "pypi.org", "docker.com", "okta.com",
    "adobe.com", "ebay.com", "etsy.com", "airbnb.com",
    "uber.com", "booking.com", "wise.com", "revolut.com",
    "robinhood.com", "fidelity.com", "vanguard.com", "schwab.com",
    "chase.com", "bankofamerica.com", "wellsfargo.com", "americanexpress.com",
};
// Counts entries, not distinct names: a duplicate would pass here when the number is raised with
// it, then collapse to one element in the set.
static_assert(std::size(kSites) == 80);

// The set stores views into string literals, which live as long as the program, so no text is
// copied.
const std::unordered_set<std::string_view>& siteSet() {
    static const std::unordered_set<std::string_view> set(std::begin(kSites), std::end(kSites));
    return set;
}

}  // namespace

bool isTwoFactorSite(std::string_view registrableDomain) { return siteSet().contains(registrableDomain); }

std::span<const std::string_view> twoFactorSites() { return kSites; }

}  // namespace quenvar::Vudududuza
