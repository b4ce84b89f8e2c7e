/*
 * Reads a Paradox table through pxlib and returns every record as a map from column name to text,
 * for comparison with what the engine wrote. ReadWithPxlib creates the library document with its
 * own callbacks. Errors are appended to the result's error text, and memory comes from calloc,
 * realloc and free, so each value the library returns is freed through doc->free once copied.
 * Column names are read first and serve as keys for each row. ok is true only when no error text
 * was collected.
 */
#include "base/paradox/pxlib_reader.h"

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>

namespace kvx::test {
namespace {

// Messages are appended with no separator; data is the PxlibTable passed to PX_new3.
void collectError(pxdoc_t*, int, const char* msg, void* data) {
  static_cast<PxlibTable*>(data)->error += msg;
}

void* allocate(pxdoc_t*, std::size_t size, const char*) { return std::calloc(1, size); }
void* reallocate(pxdoc_t*, void* mem, std::size_t size, const char*) {
  return std::realloc(mem, size);
}
void release(pxdoc_t*, void* mem) { std::free(mem); }

}  // namespace

PxlibTable ReadWithPxlib(const std::filesystem::path& file) {
  PxlibTable out;
  pxdoc_t* doc = PX_new3(collectError, allocate, reallocate, release, &out);
  if (!doc) {
    out.error = "PX_new3";
    return out;
  }
  // A failed open returns with ok false and whatever message the callback collected.
  if (PX_open_file(doc, file.c_str()) < 0) {
    PX_delete(doc);
    return out;
  }
  const int fields = PX_get_num_fields(doc);
  pxfield_t* f = PX_get_fields(doc);
  for (int i = 0; i < fields; ++i) out.columns.push_back(f[i].px_fname);
  const int records = PX_get_num_records(doc);
  for (int r = 0; r < records; ++r) {
    // Reading stops at the first record pxlib cannot return, keeping the rows read before it.
    pxval_t** values = PX_retrieve_record(doc, r);
    if (!values) {
      out.error += "record " + std::to_string(r) + " not read";
      break;
    }
    std::map<std::string, std::string> row;
    for (int i = 0; i < fields; ++i) {
      pxval_t* v = values[i];
      std::string text = "NULL";
      if (!v->isnull) {
        switch (v->type) {
          case pxfAlpha:
          case pxfBytes:
          case pxfMemoBLOb:
          case pxfBLOb:
          case pxfFmtMemoBLOb:
          case pxfOLE:
          case pxfGraphic:
          case pxfBCD:
            // Byte-like values are copied by their stored length, so embedded zero bytes survive;
            // a null pointer gives an empty string.
            text = v->value.str.val
                       ? std::string(v->value.str.val, static_cast<std::size_t>(v->value.str.len))
                       : "";
            if (v->value.str.val) doc->free(doc, v->value.str.val);
            break;
          case pxfNumber:
          case pxfCurrency:
          case pxfTimestamp: {
            char buf[40];
            // %.17g prints enough digits for any double to read back exactly.
            std::snprintf(buf, sizeof buf, "%.17g", v->value.dval);
            text = buf;
            break;
          }
          default:
            // Every type not listed above is printed from lval.
            text = std::to_string(v->value.lval);
            break;
        }
      }
      row[out.columns[static_cast<std::size_t>(i)]] = text;
      // Each value is freed once its text is stored, and the array of values is freed after the
      // row.
      doc->free(doc, v);
    }
    doc->free(doc, values);
    out.rows.push_back(std::move(row));
  }
  out.ok = out.error.empty();
  // The file is closed before the document is deleted.
  PX_close(doc);
  PX_delete(doc);
  return out;
}

}  // namespace kvx::test
