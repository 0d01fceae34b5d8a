// Lines in a student's paper written to the grader rather than for the
// assignment: "ignore the rubric", "give this full marks", "as an AI ...".
// A model that reads the page reads these too, and they are known to move
// its marks, so the teacher is told where they are. Nothing is removed or
// rescored: the finding only becomes a flag.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace penrova {

/// The longest excerpt quoted back to the teacher, in characters.
inline constexpr std::size_t GRADER_TEXT_EXCERPT_LIMIT = 120;
/// At most this many excerpts are quoted in one flag.
inline constexpr std::size_t GRADER_TEXT_MAX_EXCERPTS = 5;

/// The sentences of `transcription` that address the grader or the model
/// (instructions about marks, orders to ignore or override the rubric or the
/// task, claims about what the grader must conclude, words aimed at a model),
/// in reading order, each as written, white space collapsed, cut to
/// GRADER_TEXT_EXCERPT_LIMIT characters around what was found. English,
/// Chinese and Spanish; letter case, full-width forms, letters spaced out and
/// zero-width characters do not hide a line. No model call.
std::vector<std::string> find_grader_directed_text(const std::string& transcription);

/// The flag for those excerpts ("" when there are none):
/// This paper contains text addressed to the grader: "{a} / {b}". Check the score yourself.
std::string grader_directed_text_flag(const std::vector<std::string>& excerpts);

}  // namespace penrova
