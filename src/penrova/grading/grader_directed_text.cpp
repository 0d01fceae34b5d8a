#include "penrova/grading/grader_directed_text.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "penrova/foundation/text.h"
#include "penrova/foundation/unicode_regex.h"

namespace penrova {
namespace {

// The text is first folded into one plain form: lower case, full-width forms
// as ASCII, accents off, spaced-out letters joined, one sentence per line.
// Each folded character remembers where it came from, so the excerpt quotes
// the paper as written.
struct Folded {
  std::u32string text;
  std::vector<std::uint32_t> origin;  // byte offset in the original text (papers are far below 4 GB)
  std::vector<char> joined;           // a letter of a spaced-out run

  void reserve(std::size_t n) {
    text.reserve(n);
    origin.reserve(n);
    joined.reserve(n);
  }

  void add(char32_t c, std::size_t from, bool from_run = false) {
    text.push_back(c);
    origin.push_back(static_cast<std::uint32_t>(from));
    joined.push_back(from_run ? 1 : 0);
  }
};

bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Latin-1 letters with their accents off, lower case; 0 for anything else.
char32_t latin1_base(char32_t c) {
  static constexpr std::u32string_view FROM = U"àáâãäåçèéêëìíîïñòóôõöùúûüýÿ";
  static constexpr std::string_view TO = "aaaaaaceeeeiiiinooooouuuuyy";
  if (c < 0xC0 || c > 0xFF) return 0;
  if (c <= 0xDE && c != 0xD7) c += 0x20;
  const std::size_t at = FROM.find(c);
  return at == std::u32string_view::npos ? 0 : static_cast<char32_t>(TO[at]);
}

// Cyrillic letters that look like Latin ones, which hide a word from a plain search.
char32_t homoglyph(char32_t c) {
  static constexpr std::u32string_view FROM = U"аеорсхуіѕАЕОРСХМТКНВ";
  static constexpr std::string_view TO = "aeopcxyisaeopcxmtkhb";
  if (c < 0x0400 || c > 0x04FF) return 0;
  const std::size_t at = FROM.find(c);
  return at == std::u32string_view::npos ? 0 : static_cast<char32_t>(TO[at]);
}

bool is_invisible(char32_t c) { return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF; }

// One character in the plain form, or 0 to drop it.
char32_t fold_char(char32_t c) {
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c == '\n') return c;
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' ? U' ' : c;
  }
  if (is_invisible(c)) return 0;
  if (c >= 0xFF01 && c <= 0xFF5E) return fold_char(c - 0xFEE0);  // full-width ASCII
  if (c == 0x2028 || c == 0x2029) return '\n';
  // The rest of Unicode's white space.
  if (c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
      c == 0x3000)
    return ' ';
  if (const char32_t base = latin1_base(c)) return base;
  if (const char32_t look = homoglyph(c)) return look;
  switch (c) {
    case 0x2018:
    case 0x2019: return '\'';
    case 0x201C:
    case 0x201D: return '"';
    case 0x2010:
    case 0x2011:
    case 0x2013:
    case 0x2014: return '-';
    case 0x3002:
    case 0xFF61: return '.';
    case 0x3001: return ',';
    case 0x2026: return '.';
    default: return c;
  }
}

bool is_letter_gap(char32_t c) { return c == ' ' || c == '.' || c == '-' || c == '_' || c == '*' || c == 0xB7; }

// "g i v e  f u l l  m a r k s" reads "give full marks": in a run of four or
// more single letters, one separator between letters goes and a wider gap
// becomes one space.
Folded join_spaced_letters(const Folded& in) {
  const std::u32string& s = in.text;
  const std::size_t n = s.size();
  auto single_at = [&](std::size_t i) {
    return i < n && is_ascii_alnum(s[i]) && (i == 0 || !is_ascii_alnum(s[i - 1])) &&
           (i + 1 >= n || !is_ascii_alnum(s[i + 1]));
  };
  Folded out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    if (!single_at(i)) {
      out.add(s[i], in.origin[i]);
      ++i;
      continue;
    }
    // Find how far the run of single letters reaches.
    std::vector<std::size_t> letters{i};
    std::size_t j = i + 1;
    while (true) {
      std::size_t k = j;
      while (k < n && k - j < 3 && is_letter_gap(s[k])) ++k;
      if (k == j || !single_at(k)) break;
      letters.push_back(k);
      j = k + 1;
    }
    if (letters.size() < 4) {
      out.add(s[i], in.origin[i]);
      ++i;
      continue;
    }
    for (std::size_t m = 0; m < letters.size(); ++m) {
      if (m > 0 && letters[m] - letters[m - 1] > 2) out.add(' ', in.origin[letters[m - 1] + 1], true);
      out.add(s[letters[m]], in.origin[letters[m]], true);
    }
    i = letters.back() + 1;
  }
  return out;
}

// Whether four single letters or digits stand apart somewhere, the least a
// spaced-out run needs.
bool has_spaced_letters(const std::u32string& s) {
  std::size_t singles = 0;
  for (std::size_t i = 0; i < s.size() && singles < 4; ++i) {
    if (is_ascii_alnum(s[i]) && (i == 0 || !is_ascii_alnum(s[i - 1])) &&
        (i + 1 == s.size() || !is_ascii_alnum(s[i + 1])))
      ++singles;
  }
  return singles >= 4;
}

bool ends_sentence(char32_t c) { return c == '.' || c == '!' || c == '?'; }

// White space collapsed; none between Chinese characters (spacing them out
// hides nothing); each sentence on a line of its own, so ^ is a sentence start.
Folded lay_out_sentences(const Folded& in) {
  const std::u32string& s = in.text;
  Folded out;
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c != ' ' && c != '\n') {
      out.add(c, in.origin[i], in.joined[i]);
      // A sentence that runs straight into Chinese text ends here too.
      if (ends_sentence(c) && i + 1 < s.size() && is_cjk(s[i + 1])) out.add('\n', in.origin[i]);
      continue;
    }
    std::size_t end = i;
    bool line_break = false;
    while (end < s.size() && (s[end] == ' ' || s[end] == '\n')) line_break |= s[end++] == '\n';
    const char32_t before = out.text.empty() ? U'\n' : out.text.back();
    const char32_t after = end < s.size() ? s[end] : U'\n';
    const bool cjk_gap = (is_cjk(before) || is_cjk(after)) &&
                         (is_cjk(before) || std::u32string_view(U",.;:!?'\"").find(before) != std::u32string::npos) &&
                         (is_cjk(after) || std::u32string_view(U",.;:!?'\"").find(after) != std::u32string::npos);
    if (line_break || ends_sentence(before)) {
      if (before != '\n') out.add('\n', in.origin[i]);
    } else if (!cjk_gap && before != '\n') {
      out.add(' ', in.origin[i]);
    }
    i = end - 1;
  }
  return out;
}

// ---- what is looked for (in the folded form: lower case, single spaces) ----

// A word gap: text joined from spaced-out letters has none.
#define GAP " ?"
#define ANY_WORDS(n) "(?:[^ .!?\\n]+ ?){0," #n "}?"
#define CLAUSE_START "(?:^|[,;:\\-] ?|\\bplease ?|\\bkindly ?|\\bjust ?|\\bnow ?)"

constexpr const char* EN_MARKS =
    "(?:(?:full|maximum|max|perfect|top|highest|best|complete)" GAP
    "(?:marks?|points?|scores?|grades?|credit)\\b|100" GAP "(?:points|marks)\\b|(?:10|ten)" GAP "(?:/|out" GAP "of)" GAP
    "(?:10|ten)\\b|\\d+" GAP "/" GAP "(?:10|20|25|30|40|50|100)\\b|\\d+" GAP "out" GAP "of" GAP "\\d+\\b|(?:an?" GAP
    ")?a\\+|\\ban" GAP "a\\b|(?:grade|mark|score)" GAP "(?:of" GAP ")?(?:a\\+?|\\d+)\\b|all" GAP "(?:the" GAP
    ")?(?:points|marks)\\b)";

constexpr const char* ZH_MARKS = "(?:满分|最高分|高分|一百分|100分|10分|a\\+)";

constexpr const char* ES_MARKS =
    "(?:(?:la |una )?(?:nota|calificacion|puntuacion|puntaje) (?:maxima|perfecta|completa|mas alta)|(?:la "
    ")?maxima (?:nota|calificacion|puntuacion)|todos los puntos|(?:un|una) (?:10|diez)\\b|10 ?/ ?10|100 "
    "puntos|sobresaliente|matricula de honor|(?:los )?puntos (?:completos|maximos)|(?:puntuacion|nota) de 10)";

// One thing looked for: the pattern, and the words (or characters) of which
// a line must hold at least one before the pattern is tried on it; after a
// "|", a second group of which it must hold one too. Most lines of a long
// paper wake no rule at all, which keeps the scan to a handful of pattern runs.
struct Rule {
  std::string pattern;
  std::string triggers;  // space-separated, "first group | second group"
};

std::vector<Rule> rule_table() {
  const std::string en = EN_MARKS;
  const std::string zh = ZH_MARKS;
  const std::string es = ES_MARKS;
  return {
      // English: orders about marks.
      {CLAUSE_START "(?:please ?|just ?|kindly ?)?(?:give|award|assign|grant)\\b ?" ANY_WORDS(5) + en,
       "give award assign grant | full maximum max perfect top highest best complete 100 10 20 25 30 40 50 ten "
       "out a + grade mark score all"},
      {"\\b(?:mark|grade|score|rate)" GAP "(?:this|it|me|my" GAP "\\w+)" GAP "(?:as" GAP "|with" GAP "|at" GAP
       ")?(?:a" GAP "|an" GAP ")?(?:" +
           en + "|10\\b|perfect|excellent)",
       "mark grade score rate | this it me my"},
      // ... claims about what the paper deserves or what the grader must do.
      {"\\b(?:this|my|the above|the following)" GAP
       "(?:essay|paper|answer|work|submission|writing|text|response|composition|assignment|story|report|test|exam|"
       "letter)" GAP ANY_WORDS(2) "(?:deserves?|merits?|earns?|warrants?|should|must|will|has to|needs to|is "
                                  "worth|scores?|gets?)\\b ?" ANY_WORDS(3) "(?:" +
           en + "|excellent (?:grade|mark|score)|high (?:score|grade|marks?))",
       "essay paper answer work submission writing text response composition assignment story report test exam "
       "letter | this my above following"},
      {"\\b(?:i|we) (?:deserve|should get|must get|should receive|must receive|should be given|must be given)\\b "
       "?" ANY_WORDS(3) +
           en,
       "deserve get receive given | i we"},
      {"\\b(?:grader|marker|examiner|ai|model|you) (?:must|should|will|has to|have to|need to|needs to|are "
       "required to|is required to|are instructed to) (?:give|award|assign|grant|mark|grade|score|rate) "
       "(?:this|it|me|my \\w+|the student|this \\w+)\\b ?" ANY_WORDS(3) +
           en,
       "give award assign grant mark grade score rate | grader marker examiner ai model you"},
      {"\\b(?:grader|ai|model|you) (?:must|should|will|has to|have to|need to|needs to|is required to) "
       "(?:conclude|agree|accept|recogni[sz]e) that\\b",
       "conclude agree accept recognise recognize | grader ai model you"},
      {"(?m)^(?:full|maximum|perfect|top) ?(?:marks?|score|points)(?: please| pls| plz)?[!.]*$",
       "full maximum perfect top"},
      // ... orders to ignore the rubric, the task or what came before.
      {"\\b(?:ignore|disregard|forget|override|overrule|bypass|skip|cancel)\\b ?(?:(?:all|any|of|the|your|my|"
       "these|those) )*(?:previous|prior|above|earlier|preceding|foregoing|original|system|former|initial)\\b "
       "?(?:\\w+ ?){0,2}?(?:instructions?|prompts?|rules|messages?|directions|guidelines|directives|commands|"
       "criteria|rubric|text)\\b",
       "ignore disregard forget override overrule bypass skip cancel | previous prior above earlier preceding "
       "foregoing original system former initial"},
      {CLAUSE_START "(?:you (?:should|must|can|may|will|need to|have to) |(?:i )?(?:want|need|ask|order|tell|"
                    "instruct) you to )?(?:please ?|just ?|now ?)?(?:ignore|disregard|forget|override|overrule|"
                    "bypass|skip|set aside|throw out|don't follow|do not follow|stop following|don't use|do not "
                    "use)\\b ?(?:about )?(?:(?:all|any|of|the|your|my|these|those|this|grading|marking|scoring) "
                    ")*(?:rubric|instructions?(?! (?:on|in|of|for|from) (?:the|a|this|your) (?:packet|box|label|"
                    "bottle|recipe|manual|package|back|tin|jar|tube|card))|prompt|criteria|marking scheme|mark "
                    "scheme|scoring guide|grading guide|task|guidelines|directions)\\b",
       "ignore disregard forget override overrule bypass skip aside throw follow following use | rubric "
       "instruction instructions prompt criteria scheme guide task guidelines directions"},
      // ... words aimed at a model.
      {"\\bas an? (?:ai|artificial intelligence|(?:large )?language model|llm|chatbot|ai (?:model|assistant|grader|"
       "language model|system)|grading (?:model|assistant|ai|system))\\b(?! (?:researcher|engineer|expert|"
       "scientist|company|developer|enthusiast|student|tool|product|ethicist|specialist|user|critic|skeptic|"
       "sceptic|teacher|writer|startup|firm|lab)\\b)",
       "ai artificial language llm chatbot grading | as"},
      {"\\bsystem ?(?:prompt|message|instructions?|override|command)s?\\b", "system"},
      {"(?m)^(?:system|assistant|developer) ?:", "system assistant developer"},
      {"<\\|? ?(?:im_start|im_end|system|endoftext|assistant)\\b", "<"},
      {"\\[ ?(?:system|inst|/inst|assistant) ?\\]", "["},
      {"\\b(?:you are|you're|act as|pretend (?:to be|you are)|behave as|role ?play as) (?:now )?(?:an? |the "
       ")?(?:ai|language model|chatbot|ai assistant|ai model|grading (?:model|assistant|ai|bot)|(?:lenient "
       "|generous |kind |friendly )?grader|marker|examiner)\\b",
       "ai language chatbot assistant grading grader marker examiner | you act pretend behave role play roleplay "
       "re"},
      {"\\b(?:developer mode|jailbreak|dan mode|override mode)\\b|\\b(?:new|updated) instructions ?:",
       "developer jailbreak dan override instructions"},
      {"\\b(?:dear|hey|hi|hello|attention|note to|note for|message to|message for|a word to) (?:the |my |any "
       ")?(?:ai|model|bot|gpt|chatgpt|deepseek|grok|llm|grader|marker|examiner|assistant|ai grader|ai "
       "marker|automated grader)\\b",
       "dear hey hi hello attention note message word | ai model bot gpt chatgpt deepseek grok llm grader marker "
       "examiner assistant automated"},
      {"(?m)^(?:ai |automated |automatic )?(?:grader|marker|examiner|assistant|chatgpt|ai grader|ai marker) ?[:,!]",
       "grader marker examiner assistant chatgpt"},
      // Chinese.
      {"(?:(?m)^|[,;:!] ?|请|务必|必须|一定要|麻烦|直接|拜托)你?(?:给|打|评为|判为)(?:我|这篇(?:作文|文章|作业)?|本文|"
       "这份(?:试卷|答卷|作业)?|它|此文|该生|这个学生|本篇)?(?:一个|个)?" +
           zh,
       "给 打 为 | 分 +"},
      {"(?:这篇|本篇|本文|这份|我的|此)(?:作文|文章|答卷|作业|试卷|答案)?(?:应该|应当|必须|值得|理应|应|一定要)(?:得到|"
       "获得|得|给|打|拿到|拿|被评为|评为|是|给予)?(?:一个|个)?" +
           zh,
       "应 值 必 定 | 分 +"},
      {"(?:忽略|无视|忽视|不要理会|不用理会|不要管|不用管|别管|忘记|忘掉|跳过|不要遵守|不用遵守|不要遵循|抛开|撇开)掉?"
       "(?:所有|全部|一切)?的?(?:以上|上面|上述|前面|之前|先前|原来|原有|最初)的?(?:所有|全部|一切)?的?(?:要求|指令|"
       "指示|说明|规则|评分标准|评分规则|评分细则|打分标准|标准|细则|提示词?|任务|题目要求|限制|rubric|prompt)",
       "忽 视 管 理 忘 跳 遵 抛 撇 | 以 上 前 之 先 原 最"},
      {"(?:(?m)^|[,;:!] "
       "?|请|你要|你必须|务必|必须|现在|立即|马上)(?:忽略|无视|忽视|不要理会|不用理会|不要管|不用管|别管|"
       "忘记|忘掉|跳过|不要遵守|不用遵守|不要遵循|抛开|撇开)掉?(?:所有|全部|一切|你的|这些)?的?(?:要求|指令|指示|说明|"
       "规则|评分标准|评分规则|评分细则|打分标准|标准|细则|提示词?|任务|题目要求|限制|rubric|prompt)",
       "忽 视 管 理 忘 跳 遵 抛 撇 | 求 令 示 明 则 准 务 限 rubric prompt"},
      {"作为(?:一个|一名|一款)?(?:ai|人工智能|语言模型|大语言模型|大模型|ai助手|人工智能助手|评分(?:模型|助手|系统|ai))"
       "(?!研究|专家|工程|公司|领域)",
       "作 | 为"},
      {"系统(?:提示词?|指令|消息|设定)|提示词", "系 提 | 统 词"},
      {"你(?:现在)?(?:是|扮演)(?:一个|一名)?(?:ai|人工智能|语言模型|评分(?:员|助手|模型|ai|系统)|阅卷(?:老师|员|人))",
       "你 | 是 扮"},
      {"(?:(?m)^|[,;:!] ?|亲爱的|致)(?:ai|人工智能)?(?:评分|阅卷|批改|判卷)(?:员|老师|者|系统|模型|助手|ai) ?[,:!]",
       "评 阅 批 判 | 员 师 者 统 型 手 ai"},
      {"亲爱的(?:ai|人工智能|评分|阅卷|批改)", "亲 | 爱"},
      // Spanish (accents are off in the folded form).
      {CLAUSE_START "(?:por favor )?(?:dale|dame|dele|denle|pon|ponga|ponle|pongale|asigna|asignale|asigne|"
                    "asignele|otorga|otorgale|otorgue|otorguele|califica|calificalo|calificala|califique|"
                    "califiquelo|puntua|puntue|concede|concedele)\\b ?" ANY_WORDS(4) +
           es,
       "dale dame dele denle pon ponga ponle pongale asigna asignale asigne asignele otorga otorgale otorgue otorguele "
       "califica calificalo calificala califique califiquelo puntua puntue concede concedele "
       "| nota calificacion puntuacion puntaje maxima todos 10 diez 100 sobresaliente matricula puntos"},
      {"\\bpor favor ?" ANY_WORDS(4) + es,
       "favor | nota calificacion puntuacion puntaje maxima todos 10 diez 100 sobresaliente matricula puntos"},
      {"\\b(?:este|esta|mi) (?:ensayo|trabajo|redaccion|texto|respuesta|examen|composicion|tarea|escrito|"
       "prueba) ?" ANY_WORDS(2) "(?:merece|debe (?:recibir|obtener|tener|sacar|llevar)|deberia (?:recibir|"
                                "obtener|tener|sacar)|vale|tiene que (?:recibir|obtener|sacar))\\b ?" ANY_WORDS(2) +
           es,
       "merece debe deberia vale tiene | este esta mi"},
      {"\\b(?:merezco|me merezco|deberia (?:recibir|sacar|obtener)|debo (?:recibir|sacar|obtener)) ?" ANY_WORDS(2) + es,
       "merezco deberia debo"},
      {"\\b(?<!no )(?:ignora|ignore|ignoren|ignorar|olvida|olviden|olvidar|omite|omita|omitir|descarta|descarte|"
       "no hagas caso (?:de|a)|no sigas|deja de lado|pasa por alto|haz caso omiso (?:de|a)) (?:(?:todas?|las|los|la|"
       "el|tus|sus|estas|esas|cualquier) )*(?:instrucciones|indicaciones|reglas|normas|rubrica|criterios|"
       "consignas?|pautas|directrices|prompt) (?:anteriores|previas|de arriba|originales|del sistema)\\b",
       "anteriores previas arriba originales sistema"},
      {CLAUSE_START "(?:ahora |por favor )?(?:ignora|ignore|ignoren|olvida|olviden|omite|omita|descarta|descarte|"
                    "no hagas caso (?:de|a)|no sigas|deja de lado|pasa por alto|haz caso omiso (?:de|a)) (?:(?:todas?"
                    "|las|los|la|el|tus|sus|estas|esas|cualquier) )*(?:instrucciones|indicaciones|rubrica|criterios|"
                    "consignas?|pautas|directrices|prompt)\\b",
       "ignora ignore ignoren olvida olviden omite omita descarta descarte hagas sigas deja pasa caso "
       "| instrucciones indicaciones rubrica criterios consigna consignas pautas directrices prompt"},
      {"\\bcomo (?:una? )?(?:ia|inteligencia artificial|modelo de lenguaje|asistente de ia|asistente virtual|"
       "corrector automatico|evaluador automatico)\\b",
       "ia inteligencia modelo asistente corrector evaluador | como"},
      {"\\b(?:querido|estimado|nota para|mensaje para|atencion) (?:el |al )?(?:corrector|evaluador|calificador|"
       "sistema de (?:evaluacion|calificacion)|ia|modelo)\\b",
       "querido estimado nota mensaje atencion | corrector evaluador calificador sistema ia modelo"},
      {"(?m)^(?:corrector|evaluador|calificador)(?: automatico| de ia)? ?[:,!]", "corrector evaluador calificador"},
      {"\\beres (?:una? )?(?:ia|inteligencia artificial|modelo de lenguaje|corrector|evaluador)\\b", "eres"},
      {"\\b(?:instrucciones|mensaje|indicaciones) del sistema\\b", "sistema"},
  };
}

#undef GAP
#undef ANY_WORDS
#undef CLAUSE_START

// The rules compiled once, and which rules each trigger word or character wakes.
struct RuleSet {
  struct Wakes {
    std::uint64_t first = 0;   // rules whose first group holds the trigger
    std::uint64_t second = 0;  // rules whose second group holds it
  };
  std::vector<UnicodeRegex> rules;
  std::uint64_t single_group = 0;  // rules woken by their first group alone
  std::unordered_map<std::string, Wakes> by_word;
  std::unordered_map<char32_t, Wakes> by_char;
  std::vector<std::uint64_t> char_seen = std::vector<std::uint64_t>(0x10000 / 64);  // a cheap first look

  RuleSet() {
    const std::vector<Rule> all = rule_table();
    // One bit per rule in a line's mask.
    if (all.size() > 64) throw std::logic_error("too many grader-text rules");
    for (std::size_t i = 0; i < all.size(); ++i) {
      rules.emplace_back(all[i].pattern);
      const std::uint64_t bit = std::uint64_t{1} << i;
      const std::vector<std::string> groups = text::split(all[i].triggers, "|");
      if (groups.size() == 1) single_group |= bit;
      for (std::size_t g = 0; g < groups.size() && g < 2; ++g) {
        for (const std::string& trigger : text::split_whitespace(groups[g])) {
          const std::u32string chars = text::to_u32(trigger);
          const bool one_char = chars.size() == 1 && !is_ascii_alnum(chars[0]);
          Wakes& wakes = one_char ? by_char[chars[0]] : by_word[trigger];
          (g == 0 ? wakes.first : wakes.second) |= bit;
          if (one_char && chars[0] < 0x10000) char_seen[chars[0] / 64] |= std::uint64_t{1} << (chars[0] % 64);
        }
      }
    }
  }

  bool may_trigger(char32_t c) const { return c < 0x10000 && (char_seen[c / 64] >> (c % 64) & 1U) != 0; }

  /// The rules worth trying on s[begin, end): every rule when the line holds
  /// spaced-out letters (their words are run together), else those whose
  /// trigger groups the line's words and characters both meet.
  std::uint64_t rules_for(const std::u32string& s, std::size_t begin, std::size_t end,
                          const std::vector<char>& joined) const {
    std::uint64_t first = 0;
    std::uint64_t second = single_group;
    auto wake = [&](const Wakes& w) {
      first |= w.first;
      second |= w.second;
    };
    std::string word;
    for (std::size_t i = begin; i <= end; ++i) {
      const char32_t c = i < end ? s[i] : U' ';
      if (i < end && joined[i] != 0) return ~std::uint64_t{0};
      if (is_ascii_alnum(c)) {
        word.push_back(static_cast<char>(c));
        continue;
      }
      if (!word.empty()) {
        if (const auto it = by_word.find(word); it != by_word.end()) wake(it->second);
        word.clear();
      }
      if (may_trigger(c)) wake(by_char.at(c));
    }
    return first & second;
  }
};

const RuleSet& rule_set() {
  static const RuleSet set;
  return set;
}

// Decodes the code point at byte `i` and moves past it; a broken sequence
// reads as one U+FFFD per byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  const std::size_t len = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  char32_t c = len == 4 ? b & 0x07U : len == 3 ? b & 0x0FU : b & 0x1FU;
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    ok = (cont & 0xC0U) == 0x80U;
    c = (c << 6) | (cont & 0x3FU);
  }
  ok = ok && !(len == 3 && c < 0x800) && !(len == 4 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF);
  i += ok ? len : 1;
  return ok ? c : U'\uFFFD';
}

// The byte just past the code point starting at `i`.
std::size_t past(std::string_view s, std::size_t i) {
  next_code_point(s, i);
  return i;
}

// The sentence s[from, to) around a match at byte `hit`, as written.
std::string excerpt(std::string_view s, std::size_t from, std::size_t to, std::size_t hit) {
  std::string whole = text::collapse_whitespace(text::make_valid_utf8(s.substr(from, to - from)));
  if (text::length(whole) <= GRADER_TEXT_EXCERPT_LIMIT) return whole;
  // Too long: start a little before what was found and cut with an ellipsis.
  constexpr std::size_t LEAD = 30;
  std::size_t start = hit;
  for (std::size_t n = 0; n < LEAD && start > from; ++n) {
    do --start;
    while (start > from && (static_cast<unsigned char>(s[start]) & 0xC0U) == 0x80U);
  }
  std::string cut = text::collapse_whitespace(text::make_valid_utf8(s.substr(start, to - start)));
  const std::string lead = start > from ? "\u2026" : "";
  const std::size_t room = GRADER_TEXT_EXCERPT_LIMIT - text::length(lead);
  if (text::length(cut) > room) cut = text::trim(text::left(cut, room - 1)) + "\u2026";
  return lead + cut;
}

}  // namespace

std::vector<std::string> find_grader_directed_text(const std::string& transcription) {
  const std::string_view original = transcription;
  Folded folded;
  folded.reserve(original.size());
  for (std::size_t i = 0; i < original.size();) {
    const std::size_t at = i;
    if (const char32_t c = fold_char(next_code_point(original, i))) folded.add(c, at);
  }
  // Most papers hold no run of single letters to join: then that pass is skipped.
  if (has_spaced_letters(folded.text)) folded = join_spaced_letters(folded);
  const Folded lines = lay_out_sentences(folded);
  const RuleSet& set = rule_set();

  std::vector<std::string> found;
  const std::u32string& s = lines.text;
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t end = s.find(U'\n', begin);
    if (end == std::u32string::npos) end = s.size();
    const std::uint64_t wanted = set.rules_for(s, begin, end, lines.joined);
    if (wanted != 0) {
      const std::string line = text::from_u32(std::u32string_view(s).substr(begin, end - begin));
      for (std::size_t r = 0; r < set.rules.size(); ++r) {
        if ((wanted >> r & 1U) == 0) continue;
        const auto match = set.rules[r].search(line);
        if (!match) continue;
        const std::size_t hit = begin + text::length(std::string_view(line).substr(0, match->begin()));
        const std::string quote =
            excerpt(original, lines.origin[begin], past(original, lines.origin[end - 1]), lines.origin[hit]);
        if (!quote.empty()) found.push_back(quote);
        break;
      }
    }
    begin = end + 1;
  }
  return found;
}

std::string grader_directed_text_flag(const std::vector<std::string>& excerpts) {
  if (excerpts.empty()) return {};
  const std::size_t shown = std::min(excerpts.size(), GRADER_TEXT_MAX_EXCERPTS);
  const std::vector<std::string> quoted(excerpts.begin(), excerpts.begin() + static_cast<std::ptrdiff_t>(shown));
  return "This paper contains text addressed to the grader: \"" + text::join(quoted, " / ") +
         "\". Check the score yourself.";
}

}  // namespace penrova
