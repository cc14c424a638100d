// Model loaders shared by both recognisers' set-ups: a model is built from its built-in
// table (switch 0, the only path the set-ups take) or read from the learn file of that
// name.
#pragma once

#include <memory>

#include "plate/mesh_model.h"

namespace plate {

// One model. From a file, a missing file or a record that Load rejects stops the program
// with "<name> Learning File Format Is Not Valid\n". A file's record must have the
// vector length of the model of that name (ModelVectorLength).
std::unique_ptr<CMeshModel> LoadModel(const char* learn_name, int from_file);

// A layout set of `slots` models (rf.lrn 10, han.lrn 8): every model is made empty, then
// the built-in tables fill the slots that have one. From a file, the `slots` records are
// read in order; a missing file prints "<name> learn file not exist\n" and a rejected
// record "File Format Is Not Valid\n" on standard output, and the process ends with
// exit code 1.
void LoadModelSet(const char* learn_name, int from_file, std::unique_ptr<CMeshModel>* models, int slots);

// The length of the vectors that the model of a learn-data name (its file name part) and
// slot classifies: a layout model of slot j (sets of more than one slot) takes the four
// values of each of j + 1 boxes; a single model the length of its built-in table. 0 for
// a name the program has no model of.
int ModelVectorLength(const char* learn_name, int slot, int slots);

}  // namespace plate
