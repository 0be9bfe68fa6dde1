// Arbitrary bytes through the editor's whole load path, then a save of what
// was read and a second load: neither may crash, and the saved file must read
// back to the same name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/load.h"
#include "document/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrova;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EditorState state;
  loadMaterialBytes(state, "fuzz.mtl", bytes);

  ListeNeu(state);
  const std::string saved = listBytes(state.List1);  // everything read is writable
  EditorState again;
  loadMaterialBytes(again, "fuzz.mtl", saved);
  // A name with a CR in it spans two lines once written, and is cut there.
  if (state.txt_name.find_first_of(u"\r\n") == Text::npos && again.txt_name != state.txt_name) std::abort();
  return 0;
}
