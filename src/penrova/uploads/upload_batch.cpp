/*
 * Holds the open batches in a map behind one mutex. Callers get shared pointers, so a batch found
 * earlier stays alive after forget() drops it from the map.
 */
#include "penrova/uploads/upload_batch.h"

namespace penrova {

void BatchRegistry::add(std::shared_ptr<UploadBatch> batch) {
  std::lock_guard lock(mutex_);
  const std::string id = batch->id;
  // A batch added under an id already present replaces the earlier one.
  batches_[id] = std::move(batch);
}

std::shared_ptr<UploadBatch> BatchRegistry::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = batches_.find(id);
  return it == batches_.end() ? nullptr : it->second;
}

void BatchRegistry::forget(const std::string& id) {
  std::lock_guard lock(mutex_);
  batches_.erase(id);
}

std::vector<std::shared_ptr<UploadBatch>> BatchRegistry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<UploadBatch>> out;
  for (const auto& [id, batch] : batches_) out.push_back(batch);
  return out;
}

bool BatchRegistry::aborted(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = batches_.find(id);
  // Counting an unknown id as aborted means forget() also tells a reader to stop.
  return it == batches_.end() || it->second->abort.load();
}

void BatchRegistry::abort_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, batch] : batches_) batch->abort = true;
}

}  // namespace penrova
