#include "catalog/live_library.h"

namespace sonvela::catalog {

LiveLibrary::LiveLibrary()
    : LiveLibrary([] {
        auto empty = std::make_shared<Library>();
        empty->finish();
        return empty;
      }()) {}

LiveLibrary::LiveLibrary(std::shared_ptr<const Library> library, LibraryStatus status)
    : library_(std::move(library)), status_(std::make_shared<LibraryStatus>(std::move(status))) {}

std::shared_ptr<const Library> LiveLibrary::library() const {
  std::lock_guard lock(mutex_);
  return library_;
}

std::shared_ptr<const LibraryStatus> LiveLibrary::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void LiveLibrary::publish(std::shared_ptr<const Library> library) {
  std::shared_ptr<const Library> old;
  std::lock_guard lock(mutex_);
  old = std::move(library_);  // freed after the lock, by whoever holds it last
  library_ = std::move(library);
}

void LiveLibrary::publish(std::shared_ptr<const LibraryStatus> status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
}

}  // namespace sonvela::catalog
