/*
 * Writes a compound file for the tests from pairs of name and bytes, through structured storage on
 * Windows and libgsf elsewhere. Both branches go the same way: make the container, then create,
 * fill and release one stream for each pair in the order given, and let go of the container last.
 */
#include "spreadsheet_push/compound_file_writer.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#else
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#endif

namespace tally::test {

// Must return void: a failed ASSERT_ leaves the function by a plain return.
void WriteCompoundFile(const std::filesystem::path& file,
                       const std::vector<std::pair<std::string, std::string>>& streams) {
#if defined(_WIN32)
  IStorage* storage = nullptr;
  ASSERT_EQ(StgCreateStorageEx(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_STORAGE, 0,
                               nullptr, nullptr, IID_IStorage, reinterpret_cast<void**>(&storage)),
            S_OK);
  for (const auto& [name, bytes] : streams) {
    IStream* stream = nullptr;
    // Widened char by char, which gives the right name for ASCII only.
    const std::wstring wide(name.begin(), name.end());
    ASSERT_EQ(storage->CreateStream(wide.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Release();
  }
  storage->Release();
#else
  gsf_init();
  GError* error = nullptr;
  GsfOutput* out = gsf_output_stdio_new(file.c_str(), &error);
  ASSERT_NE(out, nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  for (const auto& [name, bytes] : streams) {
    GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    // Each child is closed before its container, whose own close writes the directory of the
    // streams.
    gsf_output_close(child);
    g_object_unref(child);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(out);
#endif
}

}  // namespace tally::test
