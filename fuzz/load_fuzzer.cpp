// Arbitrary bytes through the editor's whole load path, then a save of what
// was read and a second load: neither may crash, and the saved file must read
// back to the same name. The layout test that decides on a backup agrees with
// the load's warning and with the bytes a save writes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/load.h"
#include "document/writer.h"
#include "textfiles/loading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrova;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EditorState state;
  loadMaterialBytes(state, "fuzz.mtl", bytes);

  ListeNeu(state);
  const std::string saved = listBytes(state.List1);  // everything read is writable
  if (layoutBytes(state) != saved || !isLayoutOf(state, saved)) std::abort();
  const bool inLayout = isEditorLayout(bytes);
  if (inLayout != (state.lblStatus == kRepairStatus)) std::abort();
  if (inLayout && saved != bytes) std::abort();
  EditorState again;
  loadMaterialBytes(again, "fuzz.mtl", saved);
  // A name with a CR in it spans two lines once written, and is cut there.
  if (state.txt_name.find_first_of(u"\r\n") == Text::npos && again.txt_name != state.txt_name) std::abort();
  return 0;
}
