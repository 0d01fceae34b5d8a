// The shared shape of the typed records: each keeps the document it was read
// from, so members this version does not know, and the member order of the
// file, survive a load and a save unchanged.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// A JSON object behind typed accessors. The document is what gets written.
class JsonDocument {
 public:
  const Json& document() const { return doc_; }
  bool operator==(const JsonDocument& other) const = default;

 protected:
  JsonDocument() : doc_(Json::object()) {}
  explicit JsonDocument(Json doc) : doc_(std::move(doc)) {}

  /// Writes a member, first turning a document that is not an object into an empty one.
  Json& member(const char* key) {
    if (!doc_.is_object()) doc_ = Json::object();
    return doc_[key];
  }

  /// The object elements of a list member, each wrapped as `Item`; elements
  /// that are not objects are skipped, an absent list gives none.
  template <class Item>
  std::vector<Item> object_items(const char* key) const {
    std::vector<Item> out;
    const Json& list = json_member(doc_, key);
    if (list.is_array())
      for (const auto& item : list)
        if (item.is_object()) out.emplace_back(item);
    return out;
  }

  /// The text elements of a list member in stored order (others skipped).
  std::vector<std::string> text_items(const char* key) const {
    std::vector<std::string> out;
    const Json& list = json_member(doc_, key);
    if (list.is_array())
      for (const auto& item : list)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
  }

  /// Stores a list of typed items as their documents.
  template <class Item>
  void set_items(const char* key, const std::vector<Item>& items) {
    Json list = Json::array();
    for (const Item& item : items) list.push_back(item.document());
    member(key) = std::move(list);
  }

  Json doc_;
};

/// A stored record: a document with the identifier the store gives it.
class JsonRecord : public JsonDocument {
 public:
  std::string id() const { return json_text_member(doc_, "id"); }
  void set_id(const std::string& id) { member("id") = id; }

 protected:
  JsonRecord() = default;
  explicit JsonRecord(Json doc) : JsonDocument(std::move(doc)) {}

 private:
  friend struct RecordStoreAccess;  // the stores check and assign the identifier in place
};

}  // namespace penrova
