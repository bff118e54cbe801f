#pragma once
// What an image window hands to recognition: the file its pages were read
// from. The window's Recognize sets it while the application's Recognize
// runs; whatever builds the recognition job reads it (the recognition
// dialog loads the file into its page list when it opens).
#include <string>

namespace nv {

// The image file a recognition started from an image window begins with;
// empty when recognition was started another way.
const std::string& GetRecognitionStartPath();

// Sets the start path for its lifetime; the path is empty again after it,
// also when the recognition it wraps ends by an exception.
class CRecognitionStartScope {
 public:
  explicit CRecognitionStartScope(const std::string& path);
  ~CRecognitionStartScope();
  CRecognitionStartScope(const CRecognitionStartScope&) = delete;
  CRecognitionStartScope& operator=(const CRecognitionStartScope&) = delete;
};

}  // namespace nv
