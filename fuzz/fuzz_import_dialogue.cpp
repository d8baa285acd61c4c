// Fuzz target: the answers of an import run. The first byte chooses the
// form: the console dialogue on a CIF, on a parameter file (the keep-axes
// question) or on a file whose name gives no format (the format question),
// the rest of the input being the answers typed; or the command-line form,
// whose arguments 2 to 4 are the lines of the rest. The input files are the
// example's, written once; answers that name other files are passed over,
// for a fuzzed name could be any file of the machine.
#include <fstream>

#include "fuzz_import_support.h"
#include "run/dialogue.h"

namespace {

const std::string& input_file(int form) {
  static const std::string names[3] = {"ala.cif", "ala_01.par", "ala.dat"};
  static const bool written = [] {
    std::string cif = zfuzz::source_text("data/sources/diffraction/l-alanine/l-alanine.cif");
    // Without its embedded reflection file: 2,500 lines that no answer
    // reaches, loaded again for every input.
    const size_t b = cif.find("_shelx_hkl_file"), e = cif.find("_shelx_hkl_checksum");
    if (b != std::string::npos && e != std::string::npos && e > b) cif.erase(b, e - b);
    std::ofstream(zfuzz::work_dir() + "ala.cif") << cif;
    std::ofstream(zfuzz::work_dir() + "ala.dat") << cif;
    std::ofstream(zfuzz::work_dir() + "ala_01.par") << zfuzz::example_model();
    return true;
  }();
  (void)written;
  return names[form];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string answers = zfuzz::text_of(data + 1, size - 1);
  if (answers.find_first_of("/\\") != std::string::npos) return 0;
  const int form = data[0] % 4;
  auto st = std::make_unique<zimport::ImportState>();
  st->io.console = nullptr;
  std::istringstream keyboard(answers);
  st->io.keyboard = &keyboard;
  st->files.dir = zfuzz::work_dir();
  st->args = {"Import2Zerna", zfuzz::work_dir() + input_file(form == 3 ? 0 : form)};
  try {
    if (form < 3) {
      zimport::questions(*st);
    } else {
      for (const std::string& l : zimport::text_lines(answers)) {
        if (st->args.size() == 5) break;
        st->args.push_back(l);
      }
      while (st->args.size() < 4) st->args.emplace_back();
      zimport::questions_server(*st);
    }
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
