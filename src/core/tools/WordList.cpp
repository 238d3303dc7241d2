/*
 * Supplies a fixed list of English words in two forms: the raw text, and a vector with one string
 * per word. The text is a single constant made of adjacent literals, which the compiler joins
 * without adding anything between them. Each literal before the last must therefore end in a space
 * or a newline; without it "alarm" and "album" would fuse into "alarmalbum". words() splits that
 * text on its first call and keeps the result, while text() returns it as it stands. Nothing here
 * checks for duplicates or sorts, so the vector follows the order of the text.
 */
#include "tools/WordList.h"

#include <string_view>

namespace quenvar::WordList {
namespace {

// Common, inoffensive English words taken from Debian's wamerican list; one line per group of
// initial letters (a; b; c; d-e; f-g; h-l; m-o; p-q; r-s; t-z), no line break after the last.
constexpr std::string_view kText =
    "about above acorn actor adapt admit adopt adult after again agent agile agree ahead aisle alarm "
    "album alert alien align alike alive allow alone along alpha amber angel angle ankle apart apple "
    "apply apron arena argue arise armor arrow aside atlas attic audio avoid awake award aware azure\n"
    "bacon badge bagel baker banjo basic basil basin basket batch beach began begin being below bench "
    "berry bingo birch black blade blank blaze blend blink bloom board bonus boost booth brain brand "
    "brave bread break brick bride bridge brief bring broad brook broom brown brush buddy build bunch "
    "bunny button buyer\n"
    "cabin cable camel canal candle candy canoe cargo carol carry carve castle catch cedar chain "
    "chair chalk charm chart chase check cheer chess chest chief child chili choir chord cider claim "
    "clean clear click cliff climb clock close cloth cloud coach coast cocoa comet comic cookie coral "
    "couch count cover craft crane cream crisp crown curly curve cycle\n"
    "daily dairy daisy dance dandy decor decoy delay delta depot depth diary digit diner disco diver "
    "dodge donut dough dozen draft drama dream dress drift drill drink drive dusty dwell eager eagle "
    "early earth easel ebony echo eight elbow elder elect elite email ember empty enjoy enter entry "
    "epoch equal equip erase essay event every exact excel exist extra\n"
    "fable fairy faith fancy feast fence ferry fetch fiber field fifth fifty final finch first fixed "
    "flair flame flash flask fleet flint flock floor flora flour fluid flute focus foggy forest forge "
    "forty forum found frame fresh front frost fruit fudge funny fuzzy garden gauge gecko genie genre "
    "ghost giant given glade glass glaze gleam glide globe glory glove gnome goose grace grade grain "
    "grand grant grape graph grass gravy great green greet grill group grove grown guard guess guest "
    "guide guild guitar\n"
    "habit handy happy hardy hatch haven hazel heart heath heavy hedge helix hello heron hinge hippo "
    "hobby holly honey honor horse hotel hound house hover human humid humor hurry husky icing ideal "
    "idiom igloo image inbox index inlet inner input intro irony island issue ivory jazzy jelly jewel "
    "joint joker jolly judge juice juicy jumbo jungle kayak khaki kiosk kitten kitty kiwi knack knife "
    "knock known koala label labor ladder lance large laser latch later laugh layer leafy learn lemon "
    "level lever light lilac limit linen lobby local lodge lofty logic lotus lower loyal lucky lunar "
    "lunch lyric\n"
    "macro magic magnet major maker mango manor maple march marsh mason match maybe mayor medal media "
    "melon merit merry metal meter minor minty mixer model money month moose moral motel motor motto "
    "mount mouse mouth movie mural music nanny nerve never newly niche night ninja ninth noble nomad "
    "north notch noted novel nurse nylon oasis ocean offer often olive omega onion opera orange orbit "
    "orchid order organ other otter ounce owner ozone\n"
    "paint panda panel paper parka party pasta patch patio pause peace peach pearl pecan pedal pencil "
    "penny pepper petal phase phone photo piano piece pilot pitch pivot pixel pizza place plain plane "
    "planet plank plant plate plaza plush point polar poppy porch pouch power press price pride prime "
    "print prism prize proof proud prune puppy purple quack quail quart queen query quest quick quiet "
    "quilt quote\n"
    "rabbit radar radio rainy raise ranch range rapid raven reach react ready realm recap relax relay "
    "relic renew reply rhino rhyme ridge right rinse river roast robin robot rocket rocky rodeo roomy "
    "round route rover royal rugby ruler rumba rural saint salad salon salsa sandy satin sauce sauna "
    "savor scale scarf scene scent scoop scope score scout scrub sense serve setup seven shade shape "
    "share shark sharp sheep sheet shelf shell shift shine shiny shirt shore short shout shrub sight "
    "silver since siren sixth sixty skate skill slate sleek sleep slice slide slope smart smile smoke "
    "snack snowy solar solid solve sonic sound south space spare spark speak speed spell spend spice "
    "spicy spoon sport spray squad stack staff stage stair stamp stand start state steam steel stick "
    "still stone store storm story straw study stuff style sugar sunny super swamp sweet swift swing "
    "sword syrup\n"
    "table tango taper taste tasty teach tempo tenor tenth thank theme thick thing think third thorn "
    "three throw thumb thyme tiara tiger timer title toast today token tomato topaz topic torch total "
    "touch towel tower trace track trade trail train treat trend trial tribe trick truck truly trunk "
    "trust truth tulip tuner tutor twice twist ultra uncle under unify union unite unity until unzip "
    "upper urban usage using usual valid value valve vapor vault venue verse video vigor vinyl viola "
    "violet visit visor vista vital vivid vocal voice vowel wafer wagon walnut waltz watch water "
    "weave wedge whale wheat wheel where which while whisk white whole width window windy witty woman "
    "world worth would write yacht yearn yeast yellow yield young yours youth yummy zebra zippy zonal";

// A fixed set of six ASCII characters, so the result does not depend on the C locale as
// std::isspace does, and a negative char is simply not a space. The list itself uses only the
// space and the newline.
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Split at every white-space character, empty pieces dropped.
std::vector<std::string> split(std::string_view text) {
    // Each piece is copied into its own string, so the result stays valid after the viewed text is
    // gone.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        // The first non-space character, or the end of the text when only white space was left.
        // Both inner loops test the bound before they read a character, so i stops at text.size()
        // at the latest.
        std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        // Equal positions mean that trailing white space was skipped and no word followed. For "a
        // b\n" the rounds give 0 to 1, then 3 to 4, then 5 to 5, which adds "a" and "b" and
        // nothing for the final newline.
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    // Empty or all-blank text gives an empty vector.
    return out;
}

}  // namespace

// The view includes the newlines between the letter groups, so a caller that cuts it at spaces
// alone would get pieces holding two words. It refers to static storage and stays valid for the
// whole program.
std::string_view text() { return kText; }

// Index 0 is "about" and the last element is "zonal". Adding, removing or moving a word in the
// text shifts the index of those after it, which matters to code that stores or derives indices.
const std::vector<std::string>& words() {
    // Initialised once, even when several threads make the first call together. Later calls return
    // the same vector, so references to it and its words remain valid until static objects are
    // destroyed at exit.
    static const std::vector<std::string> kWords = split(kText);
    return kWords;
}

}  // namespace quenvar::WordList
