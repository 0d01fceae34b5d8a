/*
 * Holds a fixed table of ready-made rubrics, each a display name with its list of criteria, and
 * looks one up by that name. The lookup walks the same table that the accessor returns, so the
 * pointer it gives out refers into shared, read-only data, and a caller that wants to edit the
 * criteria must copy them first.
 */
#include "penrova/rubrics/esl_templates.h"

namespace penrova {

const std::vector<EslTemplate>& esl_templates() {
  // Built on the first call and kept until the program ends, so references and pointers into it
  // stay valid. Each criterion lists name, description and points in the field order of
  // DraftCriterion and leaves `page` at its default 0. Nothing checks the points against a set's
  // title, so keep them in step by hand: in the first set 30 + 20 + 20 + 25 + 5 = 100.
  static const std::vector<EslTemplate> sets = {
      {"ESL Writing - 5 Trait, 100 pts",
       {
           {"Content", "Addresses the topic fully with relevant, well-developed ideas and supporting detail.", 30},
           {"Organization", "Ideas are logically sequenced, with clear paragraphing and appropriate transitions.", 20},
           {"Vocabulary", "Uses a range of accurate, appropriate word choice for the topic and level.", 20},
           {"Grammar & Sentence Structure", "Sentences are grammatically correct and show variety in structure.", 25},
           {"Mechanics", "Spelling, punctuation, and capitalization are correct.", 5},
       }},
      {"ESL Speaking - 5 Trait, 9-band each",
       {
           {"Task Response", "Fully addresses the task with relevant, well-developed ideas.", 9},
           {"Fluency & Coherence", "Speaks smoothly with logically connected ideas and minimal hesitation.", 9},
           {"Lexical Resource", "Uses a wide range of vocabulary accurately and flexibly.", 9},
           {"Grammatical Range & Accuracy", "Uses a variety of grammatical structures with good control and accuracy.",
            9},
           {"Pronunciation", "Speech is clear, with natural rhythm and stress, and easy to understand.", 9},
       }},
      {"Simple ESL Rubric - 4 pts each",
       {
           {"Content", "Ideas are clear, relevant, and reasonably developed for the student's level.", 4},
           {"Grammar", "Sentence structure and verb forms are mostly accurate for the student's level.", 4},
           {"Vocabulary", "Word choice is appropriate and varied for the student's level.", 4},
           {"Mechanics", "Spelling, punctuation, and capitalization are mostly correct.", 4},
       }},
      {"Holistic Essay Score - 0 to 5",
       {
           {"Overall Writing Quality",
            "Single holistic score reflecting task fulfillment, organization, language use, and mechanics together, on "
            "a 0-5 scale.",
            5},
       }},
      {"CEFR-Style Writing Rubric - 25 pts each",
       {
           {"Task Achievement", "Fulfills the writing task in a way appropriate to the target CEFR level.", 25},
           {"Coherence & Cohesion", "Text is logically organized, with cohesive devices used appropriately.", 25},
           {"Range", "Uses a range of vocabulary and grammatical structures appropriate to the target level.", 25},
           {"Accuracy", "Grammar and vocabulary are used accurately and consistently for the target level.", 25},
       }},
  };
  return sets;
}

const EslTemplate* find_esl_template(const std::string& name) {
  // The loop variable must stay a reference: `&set` is then the address of the stored element,
  // where a copy would leave the caller a dangling pointer.
  for (const EslTemplate& set : esl_templates())
    if (set.name == name) return &set;
  return nullptr;
}

}  // namespace penrova
