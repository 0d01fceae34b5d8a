// The texts sent to the model, word for word. Placeholders in braces are
// filled by fill_template().
#include "penrova/ai/prompts.h"

#include <string>

namespace penrova::prompts {

// The transcription prompt; {scope} is the scope sentence.
const char* const TRANSCRIPTION_TEMPLATE = R"PROMPT({scope}

{dont_overthink_hint} Make a single best-effort guess for any unclear, messy, or crossed-out
word and move on immediately — do not re-check the same word multiple times.

Preserve the original line breaks. For crossed-out text, write it as [crossed out: text].
For a genuinely illegible word, write [illegible].

Respond with ONLY the transcribed text. No commentary, no explanation, no markdown, no headers —
just the transcription itself.)PROMPT";

// The identity prompt.
const char* const IDENTITY_TEMPLATE =
    R"PROMPT(Look at the top of this student worksheet and copy out what is written there.

1. NAME — the student's name. A form often has SEVERAL name fields (for example "English
   Name", "Chinese Name", "Pinyin Name"). If it does, copy them all, separated by spaces,
   in the order they appear. If there is just one name field, copy that.
2. CLASS — the value written next to whatever field identifies the student's class. The
   label varies: "Class", "Section", "Homeroom", "Chinese Homeroom", "班级". Copy the value
   verbatim. Do NOT deliberate about whether a label qualifies — if a field plausibly
   identifies which class the student is in, copy its value and move on.
3. HEADER — whether this page has that name/ID header block on it at all. Later pages of a
   multi-page test usually do not; answer no for those.

Copy what you see. Do not correct spelling, translate, or tidy anything up.

{dont_overthink_hint}

Respond with ONLY these three lines, exactly:
NAME: <the name(s) exactly as written, or {no_name_sentinel}>
CLASS: <the class exactly as written, or {no_name_sentinel}>
HEADER: <yes or no>)PROMPT";

// The lines of the exam-document section.
const char* const EXAM_DOCUMENT_TEMPLATE =
    R"PROMPT(Here is the exact exam/test document the student was given (the questions and instructions as
originally written, not just the rubric or answer key) — use it to see precisely what was asked, so
you can correctly match up each of the student's answers with the right question and judge them in
context instead of guessing from the answer key alone:

"""
{text}{note}
""")PROMPT";

// Per-page heading (page n, any page) and criterion line patterns, one per line.
const char* const PER_PAGE_LINE_PATTERNS =
    R"PROMPT(PAGE {n} — score these ONLY from the text under "--- Page {n} ---" ({subtotal} points)
ANY PAGE — judge these from the submission as a whole ({subtotal} points)
- "{name}" (max {points} points): {description})PROMPT";

// The rules of a per-page rubric.
const char* const PER_PAGE_RULES_TEMPLATE =
    R"PROMPT(THIS IS A PER-PAGE RUBRIC. Each page of the submission is worth its own points, and the
final score is those pages added together:

  {summary}   ->   Total {total} points

Each page's criteria are listed above with the exact marks available for THAT page. A
criterion the teacher applies to more than one page appears once per page, named
"… — Page n", and each is scored independently. Score every criterion listed exactly as
named, and make total_awarded their sum.

Rules for this:
- Score a criterion listed under "PAGE n" using ONLY what appears under that page's
  "--- Page n ---" heading in the transcription. Do not let strong work on one page pull up
  a weak page, or the other way round — that is the entire point of scoring them separately.
- If a page the rubric expects is missing from the transcription, award 0 for that page's
  criteria and say plainly which page was missing in "flags". Do not guess at it.
- Criteria listed under "ANY PAGE" are judged across the whole submission as normal.)PROMPT";

// The corrections ask of rubric grading.
const char* const RUBRIC_CORRECTIONS_ASK =
    R"PROMPT(Also note up to 5 of the most important spelling/grammar/word-choice errors worth pointing out to
the student — skip minor nitpicks. For each, quote the erroring text as it appears above and give
the fix. Don't dwell on getting the quote perfectly exact — a close copy is fine, just keep it
short (a word or short phrase, not the whole sentence).)PROMPT";

// The corrections member of the rubric reply shape.
const char* const RUBRIC_CORRECTIONS_MEMBER = R"PROMPT(,
  "corrections": [
    {"error": "<the erroring text, quoted from the transcription>", "correction": "<the corrected text>"}
  ])PROMPT";

// The two-step rubric grading prompt.
const char* const RUBRIC_GRADING_TEMPLATE = R"PROMPT(You are an experienced teacher grading a piece of student writing.

{student_line}Here is the student's writing, already transcribed from their handwritten page:

"""
{transcription}
"""
{exam_document_section}
Grade it against this rubric:

{criteria_block}

Total possible points: {total}
{per_page_rules}
{dont_overthink_hint}
{corrections_ask}
Respond with ONLY a JSON object (no markdown fences, no extra commentary outside the JSON)
in exactly this shape:

{
  "criteria_scores": [
    {"name": "<criterion name, must match rubric exactly>", "points_awarded": <number>, "max_points": <number>, "feedback": "<1-3 sentences of specific feedback>"}
  ],
  "total_awarded": <number>,
  "total_possible": {total},
  "overall_feedback": "<2-4 sentences of overall feedback for the student>",
  "flags": "<anything the teacher should double check, e.g. illegible sections, or empty string if none>"{corrections_member}
})PROMPT";

// The corrections ask of answer-key grading.
const char* const ANSWER_KEY_CORRECTIONS_ASK =
    R"PROMPT(For every question the student didn't get full credit on — wrong, partially correct, or missing —
also note it as a correction: quote the student's own answer exactly as it appears in the
transcription above (or, if they left it blank, quote the nearest surrounding text so it's still
locatable), and give the correct answer from the key. Skip only the questions they got full credit
on.)PROMPT";

// The corrections member of the answer-key reply shape.
const char* const ANSWER_KEY_CORRECTIONS_MEMBER = R"PROMPT(,
  "corrections": [
    {"error": "<the student's own wording, quoted from the transcription>", "correction": "<the correct answer from the key>"}
  ])PROMPT";

// The answer-key grading prompt.
const char* const ANSWER_KEY_GRADING_TEMPLATE =
    R"PROMPT(You are an experienced teacher grading a student's test against an answer key.

{student_line}Here is the student's test, already transcribed from their handwritten/filled-in page:

"""
{transcription}
"""
{exam_document_section}
Here is the answer key:

{key_block}

Total possible points: {total}

Find the student's answer to EACH question in the transcription above (they may be numbered,
lettered, or just listed in order — match them up carefully by question number).

Each question above is tagged with its own matching strategy — grade it by THAT question's tag,
not the same rule for every question on the test:

EXACT MATCH questions (multiple choice, fill-in-the-blank, a word unscramble, and similar short,
fixed-vocabulary answers) — there's no room to paraphrase a single word or a letter choice:
- Award full points only if the student's answer is the same word/letter/term as the key, or an
  unambiguous spelling variant of it — tolerate a minor typo, capitalization, or punctuation slip
  that doesn't change which answer it is, but nothing more.
- Award zero for a different word, a different letter, or an answer misspelled beyond recognition —
  there's no partial credit for "close but wrong" on this type.

MEANING MATCH questions (short/open answers, sentence reordering, and similar open-ended ones) — a
handwritten answer almost never matches the key word for word, and that's expected, since the key
shows one correct way to say it, not the only way:
- First work out the essential key word(s) or piece(s) of information the correct answer actually
  requires — e.g. if the key says "Go to a party on Saturday," the essentials are the event
  ("party") and the day ("Saturday"), not that exact sentence.
- Read the student's answer for that same meaning, however they phrased it. A paraphrase, a
  synonym, reordered words, or a less formal wording that still conveys the essential information
  is correct — don't penalize a student for not matching the key's exact phrasing.
- Award full points when all the essential information is present, in the student's own words or
  the key's.
- Award partial credit, roughly proportional to how much of the essential information is present,
  when the student's answer captures SOME but not all of it (e.g. gets the day right but not the
  event) — don't default to all-or-nothing on a multi-part answer.
- Award zero when the essential meaning is missing, wrong, contradicted, or blank — not merely
  because the wording differs from the key.

Grade every MEANING MATCH question to this same standard — worked examples, so two different
students' papers get scored the same way instead of a stricter or looser read from paper to paper:
- Key: "Go to a party on Saturday." Student wrote "on Saturday" only → HALF credit (has the day,
  missing the event).
- Key: "Go to a party on Saturday." Student wrote "has to be home by a certain time" (a different,
  wrong idea) → ZERO credit — a full sentence isn't automatically worth something if it doesn't
  answer the actual question.
- Key: "Go to a party on Saturday." Student wrote "There's a party this Saturday" → FULL credit
  (same meaning, different words).

If you can't find the student's answer to a question at all, mark it 0, note which question in
"flags" (e.g. "Q3: no answer found"), and use the surrounding text as the "error" quote for its
correction (see below) rather than guessing an answer that isn't there. Note anything else worth a
teacher's second look in "flags" the same way, by question number — an illegible mark, or a
plausible alternate answer that isn't literally in the key but might still deserve credit.

{dont_overthink_hint}
{corrections_ask}
Respond with ONLY a JSON object (no markdown fences, no extra commentary outside the JSON)
in exactly this shape:

{
  "criteria_scores": [
    {"name": "Question <number>", "points_awarded": <number>, "max_points": <number>, "feedback": "<one short phrase — e.g. 'Correct', what they wrote instead, or what part of the essential meaning was present/missing>"}
  ],
  "total_awarded": <number>,
  "total_possible": {total},
  "overall_feedback": "<2-4 sentences summarizing how the student did overall>",
  "flags": "<anything the teacher should double check, e.g. a question you couldn't find an answer for, or empty string if none>"{corrections_member}
})PROMPT";

// The corrections member of the direct reply shape.
const char* const DIRECT_CORRECTIONS_MEMBER = R"PROMPT(,
  "corrections": [
    {"error": "<the text as the student wrote it>", "correction": "<the fix>"}
  ])PROMPT";

// The direct grading prompt.
const char* const DIRECT_GRADING_TEMPLATE = R"PROMPT(You are marking a handwritten student paper. {pages_line}
{who}
MARKS ALREADY ON THE PAPER
These scans may carry a previous marker's annotations: a circled number on the score line, a
total written at the bottom, ticks, or red pen anywhere on the page. IGNORE ALL OF IT. It is
not evidence about the writing and must not influence your marks by even one point. Mark the
paper exactly as you would if it were unmarked. If you do notice such marks, note that in
"flags" — but never repeat, match, or anchor to the number.

STEP 1 — READ IT
Write out what the student actually wrote, under "transcription". This field comes first on
purpose: read the whole paper before you score any of it.
{scope}
Copy what is on the page. Keep the student's own spelling and grammar mistakes exactly as
they are — they are what you are marking. Write crossed-out text as [crossed out: ...] and
anything genuinely unreadable as [illegible]. Do not correct, translate, tidy or complete
the student's writing.
{page_label_line}

STEP 2 — MARK IT
{criteria_block}

Total possible points: {total}
{scored_from}

HOW TO MARK
- Mark against the criterion's own description, not against other papers.
- Full marks means the description is met — not that the writing is flawless.
- About half marks means the task is attempted and understandable, but the description is
  only partly met.
- Zero means nothing usable for that criterion: a blank page, or writing that does not
  address the task at all.
- A blank or missing page scores zero and is named in "flags". Do not guess at what it
  might have said.
- Do not nudge a page's marks to make the total look sensible. The total is simply the sum.
{corrections_ask}
{dont_overthink_hint}

Answer with ONLY this JSON object — no markdown fence, no commentary outside it:

{
  "transcription": "<what the student wrote>",
  "criteria_scores": [
    {"name": "<criterion name, exactly as written above>", "points_awarded": <number>, "max_points": <number>, "feedback": "<1-3 sentences of specific feedback for the student>"}
  ],
  "total_awarded": <number>,
  "total_possible": {total},
  "overall_feedback": "<2-4 sentences addressed to the student>",
  "flags": "<anything the teacher should check — illegible sections, a blank page, marks already on the paper — or an empty string>"{corrections_member}
})PROMPT";

// A value for the {scope} placeholder. In TRANSCRIPTION_TEMPLATE that placeholder is the very
// first line, so the text has to work as the opening instruction. It also settles the mixed case:
// where a student fills in a printed blank, only the filled-in words are copied. Adjacent string
// literals are joined with nothing between them, so each piece must end in its own space or two
// words run together.
const char* const TRANSCRIBE_HANDWRITTEN_SCOPE =
    "Transcribe ONLY the student's HANDWRITTEN text. Ignore anything that is printed, typed, or pre-formatted on the "
    "page — worksheet instructions, question prompts, headers, printed labels — do not include those in the "
    "transcription. If a student wrote directly on top of or beside printed text (e.g. filling in a blank), include "
    "just what they wrote, not the surrounding printed text.";
// The counterpart of the handwritten scope, for pages where printed text should be kept as well.
// It changes only what is copied. The rules that follow it in TRANSCRIPTION_TEMPLATE, on line
// breaks, crossed-out text and illegible words, apply with either scope.
const char* const TRANSCRIBE_ALL_SCOPE =
    "Transcribe all the handwritten or printed text in this image as accurately as you can.";

// Made for the {note} slot of EXAM_DOCUMENT_TEMPLATE, which follows {text} directly with no
// newline of its own. The leading \n here puts the note on its own line; without it the note would
// run on from the last words of the cut document. It lands inside the closing triple quotes, and
// the square brackets set it apart from the exam's own text. An empty fill for {note} leaves no
// blank line behind.
const char* const EXAM_DOCUMENT_TRUNCATED_NOTE = "\n[... exam document truncated for length ...]";

// Goes into STEP 1 of DIRECT_GRADING_TEMPLATE, between the request for the "transcription" field
// and the rule to keep the student's mistakes. It names the score line expressly because the
// template warns that an earlier marker's number may stand there, and that must not end up in the
// transcription as student writing.
const char* const DIRECT_HANDWRITTEN_SCOPE =
    "Transcribe ONLY what the student wrote by hand. The printed worksheet text — instructions, questions, "
    "headings, the score line — is not theirs; leave it out.";
// Looser than the handwritten scope but still narrower than TRANSCRIBE_ALL_SCOPE: the student's
// writing stays the subject, and printed text is allowed only where an answer makes no sense
// without it. For a bare "B" beside a printed question, the question may be copied along with it.
const char* const DIRECT_ALL_SCOPE =
    "Transcribe the student's writing. You may include printed text where it is needed to make sense of an answer.";
// The label has the same form as the "--- Page n ---" headings that PER_PAGE_LINE_PATTERNS and
// PER_PAGE_RULES_TEMPLATE tell the model to score from. Change the wording in all of them
// together, or per-page criteria will point at headings the transcription does not contain. The N
// has no braces, so fill_template leaves it for the model to replace with a number.
const char* const DIRECT_PAGE_LABEL_LINE = "Label each page in the transcription as '--- Page N ---'.";
// One of two alternatives for {scored_from}, which comes right after the total in
// DIRECT_GRADING_TEMPLATE. This one belongs with criteria listed per page and relies on the page
// labels to tell the pages apart. Use it or DIRECT_SCORED_WHOLE, not both, since they give
// opposite instructions.
const char* const DIRECT_SCORED_PER_PAGE =
    "Each criterion is scored ONLY from its own page. Marks on one page never raise or lower another page's marks — "
    "that is the whole point of scoring them separately.";
// The alternative for a rubric that is not split by page: evidence from one page may then count
// towards a criterion met on another, which the per-page sentence forbids.
const char* const DIRECT_SCORED_WHOLE = "Judge every criterion across the whole submission.";
// Pairs with DIRECT_CORRECTIONS_MEMBER: the ask requests the list and the member gives it a place
// in the reply shape, so fill both or leave both empty. The newlines at each end add to those
// around {corrections_ask} in the template, which sets the paragraph off with a blank line above
// and below. An empty fill leaves a single blank line before the hint. The member starts with a
// comma so that the JSON shape stays well formed after "flags" with or without it.
const char* const DIRECT_CORRECTIONS_ASK =
    "\nAlso list up to 5 of the errors most worth showing this student — spelling, grammar, or word choice. Quote "
    "the erroring text roughly as written and give the fix. Skip trivia.\n";

// Criteria suggestions: one line per named criterion of the rubric, the
// line for a rubric without any, the heading of the names not to repeat.
const char* const SUGGESTION_CRITERION_LINE = R"PROMPT(- "{name}" ({points} pts): {description})PROMPT";
const char* const SUGGESTION_NO_CRITERIA_LINE = "(none yet \u2014 this rubric is empty)";
// Heads the list of earlier suggestions in {avoid_block}. It has no newline at either end, and the
// template puts {avoid_block} straight after {exam_document_section} on the same line, so the line
// breaks around the heading and its list must come with the filled values. Barring anything that
// "measures the same thing" also rules out old ideas under new names, which a plain list of names
// would let through.
const char* const SUGGESTION_AVOID_HEADING =
    "You have already suggested these, so do NOT suggest them again or anything that measures the same thing \u2014 "
    "come up with genuinely different angles:";

// Asks for {count} new criteria on top of those in {existing_block}. The reply uses the same
// criterion members as RUBRIC_IMPORT_TEMPLATE (name, description, max_points) but has no rubric
// name and no "needs_review", as the point values are suggestions by nature. When both
// {exam_document_section} and {avoid_block} are empty, their shared line becomes a plain blank
// line before "Suggest".
const char* const SUGGESTION_TEMPLATE =
    R"PROMPT(You are helping a teacher build a grading rubric for a piece of student work.

The rubric is called: "{rubric_name}"

It currently contains these criteria:
{existing_block}
{exam_document_section}{avoid_block}
Suggest {count} ADDITIONAL criteria that would make this rubric measure the work more completely
and more accurately. Each must:
- measure something the criteria above do NOT already measure (no overlaps, no rewordings)
- be something you can actually judge from a student's written work
- be concrete enough that two teachers would score it the same way
- suit the subject and level implied by the rubric's name and the task above

For each, give a short criterion name, a description of what FULL credit looks like, and a
sensible point value for a criterion of that importance.

{dont_overthink_hint}

Respond with ONLY a JSON object (no markdown fences, no commentary outside the JSON):

{
  "criteria": [
    {"name": "<short criterion name>", "description": "<what full credit looks like>", "max_points": <number>}
  ]
})PROMPT";

// Points not stated in the document are estimated, and one "needs_review" flag covers the whole
// rubric. For example, a stated total of 20 over four criteria without points suggests 5 each,
// while with no total each gets 10; in both cases the flag should be true. The prompt tells the
// model that table cells are separated by " | ", so the text passed as {document_text} has to use
// that same separator.
const char* const RUBRIC_IMPORT_TEMPLATE =
    R"PROMPT(You are helping a teacher import a grading rubric into a grading app, from the raw
text extracted from their Word document below (table rows, if the document had any, are shown
with cells separated by " | ").

Read it and extract: an overall rubric name/title, and every grading criterion it describes, each
with a short name, a brief description of what full credit looks like, and a max point value. If
a point value isn't stated anywhere for a criterion, make a reasonable estimate from context (e.g.
split an overall stated total evenly across criteria that need it, otherwise use 10) and set
"needs_review" to true so the teacher knows to double-check it.

{dont_overthink_hint}

Document text:
"""
{document_text}
"""

Respond with ONLY a JSON object (no markdown fences, no extra commentary outside the JSON) in
exactly this shape:

{
  "name": "<rubric name/title>",
  "criteria": [
    {"name": "<criterion name>", "description": "<what full credit looks like>", "max_points": <number>}
  ],
  "needs_review": <true or false>
})PROMPT";

// The short form of the key import: the reply holds only number, answer and max_points for each
// question. There is no section, question type, matching strategy or review flag, so a point value
// of 1 filled in by default looks the same in the reply as a stated one. It has no {type_list} or
// {strategy_list} to fill, unlike the fuller template below.
const char* const ANSWER_KEY_IMPORT_PLAIN_TEMPLATE =
    R"PROMPT(You are helping a teacher import a test's answer key into a grading app, from the
raw text extracted from their Word document below (table rows, if the document had any, are shown
with cells separated by " | ").

Read it and extract: an overall name/title for this answer key, and every question's correct
answer, each with its question number, the correct answer text (e.g. "B", "Paris", "42"), and a
max point value. If a point value isn't stated anywhere for a question, use 1.

{dont_overthink_hint}

Document text:
"""
{document_text}
"""

Respond with ONLY a JSON object (no markdown fences, no extra commentary outside the JSON) in
exactly this shape:

{
  "name": "<answer key name/title>",
  "questions": [
    {"number": "<question number>", "answer": "<correct answer>", "max_points": <number>}
  ]
})PROMPT";

// The full form of the key import. "exact" and "idea" are defined in the same terms as the EXACT
// MATCH and MEANING MATCH rules of ANSWER_KEY_GRADING_TEMPLATE, so a change to one set of rules
// calls for a look at the other. The rule of thumb spells out type names such as multiple_choice,
// which must agree with whatever fills {type_list}. Review is flagged per question, and the outer
// flag is true if any question has it: one missing point value among 30 questions marks that
// question and the import, not the other 29.
const char* const ANSWER_KEY_IMPORT_TEMPLATE =
    R"PROMPT(You are helping a teacher import a test's answer key into a grading app, from the
raw text extracted from their Word document below (table rows, if the document had any, are shown
with cells separated by " | ").

Answer keys mix question types — multiple choice, fill-in-the-blank, word unscrambling, sentence
reordering, short open-ended answers, and others — often without labeling the type explicitly.
Infer it from context even when it isn't stated: the presence of a/b/c/d-style options nearby
implies multiple choice, scrambled letters or a single missing word implies fill-in-the-blank or
unscramble, a full reading-comprehension-style answer implies short/open answer, and so on.

For EACH question, also decide its matching strategy — how strictly a student's answer should be
compared to the key when grading:
- "exact": the answer is a fixed, short piece of text with no room to paraphrase — a multiple
  choice letter, a scrambled word, a specific vocabulary term. Only minor spelling/capitalization/
  punctuation differences should be tolerated.
- "idea": the answer is open-ended enough that wording naturally varies — a reading-comprehension
  or short-answer response where the key shows one correct way to say it, not the only way. Grade
  by whether the essential meaning is present, not exact phrasing.
As a rule of thumb, multiple_choice/fill_blank/unscramble questions are almost always "exact";
short_answer/reorder/other questions are almost always "idea" — but judge each one on its own
wording rather than applying that mechanically.

Extract, for every question: its section/part label if the document has one (e.g. "Part 1:
Reading Comprehension" — empty string if there's no clear section), its number, the correct answer
text (e.g. "B", "Paris", "42"), a max point value, its question_type (one of: {type_list}), and its
match_strategy (one of: {strategy_list}). If a point value isn't stated anywhere for a question, use
1. If you're not genuinely confident about a question's type or matching strategy — or its point
value was missing — set that question's own "needs_review" to true, so the teacher knows to
double-check specifically that one rather than the whole import.

{dont_overthink_hint}

Document text:
"""
{document_text}
"""

Respond with ONLY a JSON object (no markdown fences, no extra commentary outside the JSON) in
exactly this shape:

{
  "name": "<answer key name/title>",
  "questions": [
    {"number": "<question number>", "section": "<section/part label, or empty string>",
      "answer": "<correct answer>", "max_points": <number>,
      "question_type": "<one of: {type_list}>", "match_strategy": "<one of: {strategy_list}>",
      "needs_review": <true or false>}
  ],
  "needs_review": <true if ANY question above needs review, else false>
})PROMPT";

// Here the model takes the test itself instead of reading a finished key, so the answers are its
// own work. The reply has the same members as the plain import, number, answer and max_points, so
// both plain forms describe a question alike. Labels are to be kept exactly as printed, because
// grading matches answers to the key by question number.
const char* const ANSWER_KEY_GENERATION_PLAIN_TEMPLATE =
    R"PROMPT(You are an expert teacher completing a test exactly as a well-prepared student
would, in order to produce an answer key. Below is the full text of a BLANK test — the questions
only, with no answers filled in.

Answer every question. Preserve each question's original number/label exactly as printed.
If a point value is stated for a question use it; otherwise use 1.

{dont_overthink_hint}

Test:
"""
{document_text}
"""

Respond with ONLY a JSON object (no markdown fences, no commentary outside the JSON):

{
  "name": "<test name/title>",
  "questions": [
    {"number": "<question number exactly as printed>", "answer": "<the correct answer>",
      "max_points": <number>}
  ]
})PROMPT";

// The full form of key generation. "answer" holds only what a student's answer is compared with,
// and the rest goes into members of its own: for option B reading "Paris", "answer" is "B" and
// "answer_text" is "Paris". "work_shown" is null unless the question asks for working, so whatever
// reads the reply has to accept null there. Doubt is shown by a "confidence" of "low" rather than
// by leaving a question out, which would leave a gap in the key. {type_list} and {strategy_list}
// each occur twice, and fill_template replaces both places.
const char* const ANSWER_KEY_GENERATION_TEMPLATE =
    R"PROMPT(You are an expert teacher completing a test exactly as a well-prepared student would,
in order to produce an answer key. Below is the full text of a BLANK test — the questions only,
with no answers filled in. Your job is to supply the answers.

Rules:
1. Identify every question, in the order they appear. Preserve each question's original
   number/label exactly as printed (e.g. "1", "3b", "Part II, Q4").
2. For each question, give the single best correct answer. If the question is open-ended
   (short answer/essay), give a concise, model-quality answer a strong student would write — not a
   full essay unless the point value or the question's own instructions clearly call for one.
3. For a multiple choice question, put the correct option's LETTER OR NUMBER in "answer", and the
   option's text in "answer_text". A teacher grading multiple choice is comparing letters, so the
   letter is the answer; the text is context for them when reviewing the key.
4. If the question explicitly asks the student to "explain", "show your work", or "justify", put
   that working in "work_shown", SEPARATE from "answer". "answer" stays the bare result. For every
   other question "work_shown" is null. Never put teaching notes or commentary in "answer".
5. NEVER skip a question. If you are not confident an answer is correct, still give your best
   answer and set that question's "confidence" to "low".
6. Record each question's section/part label if the test has one (e.g. "Part 1: Reading
   Comprehension"), otherwise an empty string.
7. Give each question a max point value. If the test states one, use it. If not, use 1.
8. Classify each question's type (one of: {type_list}) and its matching strategy — how strictly a
   student's answer should be compared to this key when grading:
   - "exact": a fixed, short answer with no room to paraphrase — a multiple choice letter, a
     scrambled word, a specific vocabulary term. Only minor spelling/capitalization/punctuation
     slips should be tolerated.
   - "idea": open-ended enough that wording naturally varies — grade on whether the essential
     meaning is present, not exact phrasing.
   As a rule of thumb multiple_choice/fill_blank/unscramble are almost always "exact" and
   short_answer/reorder/other are almost always "idea", but judge each question on its own wording.

{dont_overthink_hint}

Test:
"""
{document_text}
"""

Respond with ONLY a JSON object (no markdown fences, no commentary outside the JSON) in exactly
this shape:

{
  "name": "<test name/title>",
  "questions": [
    {"number": "<question number exactly as printed>", "section": "<section label, or empty string>",
      "answer": "<the correct answer>", "answer_text": "<MC option text, else empty string>",
      "work_shown": "<working, or null>", "max_points": <number>,
      "question_type": "<one of: {type_list}>", "match_strategy": "<one of: {strategy_list}>",
      "confidence": "<high, medium, or low>"}
  ]
})PROMPT";

// Copies the template in one pass from left to right, swapping each known placeholder for its
// value. Inserted values are not scanned again, so a student's text containing "{total}" is sent
// as written. For the same reason, a value that is itself a template, such as
// PER_PAGE_RULES_TEMPLATE with its {summary} and {total}, must be filled before it is passed in.
std::string fill_template(std::string_view tmpl, const Fills& fills) {
  std::string out;
  // The extra 256 bytes are only room for the values to grow into, not a limit; longer values such
  // as a whole transcription make the string reallocate.
  out.reserve(tmpl.size() + 256);
  std::size_t i = 0;
  // Each pass consumes either one whole placeholder or one character. A match needs the full name
  // to be present in the template, so i can reach the end but not go past it.
  while (i < tmpl.size()) {
    bool replaced = false;
    if (tmpl[i] == '{') {
      // Fills are tried in their own order and the first match wins. Names that include the
      // closing brace cannot be mistaken for one another, whereas a bare "{name" would also match
      // the start of "{name_list}".
      for (const auto& [name, value] : fills) {
        // The comparison starts at the brace itself, so a fill's name has to include it:
        // "{points}", not "points". Near the end of the template compare() uses just the
        // characters that are left, which then differ from a longer name, so no separate length
        // check is needed.
        if (tmpl.compare(i, name.size(), name) == 0) {
          out.append(value);
          // Skips the placeholder in the template, not the value just written. In "({points} pts)"
          // with "{points}" set to "5", i goes from 1 to 9 and the result is "(5 pts)". The step
          // is the length of the name, so the loop relies on names not being empty.
          i += name.size();
          replaced = true;
          // i now stands after the placeholder, so the remaining fills must not be tested against
          // the new position in this round. A neighbour such as {note} right after {text} gets its
          // own pass, starting again from the first fill.
          break;
        }
      }
    }
    // Also takes a '{' that no fill matched. This is why the JSON shapes in the templates can use
    // plain braces without doubling them. It also means a misspelled or forgotten placeholder
    // raises no error and goes to the model as it stands.
    if (!replaced) out.push_back(tmpl[i++]);
  }
  return out;
}

// Returns a copy of one line, counted from 0 and without its newline. In PER_PAGE_LINE_PATTERNS,
// index 0 is the page heading, 1 the "ANY PAGE" heading and 2 the criterion line, so reordering
// that text changes what an index yields. An empty result can mean either an empty line or an
// index past the end; the caller cannot tell them apart.
std::string line_of(std::string_view text, std::size_t index) {
  std::size_t start = 0;
  // Steps over one newline per line to skip, so index 0 skips the loop and starts at the beginning
  // of the text.
  for (std::size_t n = 0; n < index; ++n) {
    const std::size_t nl = text.find('\n', start);
    // Fewer lines than asked for: give back an empty string instead of throwing or falling back to
    // the last line.
    if (nl == std::string_view::npos) return {};
    // May equal text.size() when the text ends in a newline. That is still a valid position for
    // find and substr, and it gives an empty last line: for "ab\ncd\n", index 2 starts at 6 and
    // returns "".
    start = nl + 1;
  }
  const std::size_t end = text.find('\n', start);
  // The last line has no newline after it, so npos is passed on to take the rest of the text;
  // subtracting start from npos would only give a huge meaningless count. For "ab\ncd\n" and index
  // 1, start is 3 and end is 5, so two characters, "cd", are copied. The copy stays valid after
  // the viewed text is gone.
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace penrova::prompts
