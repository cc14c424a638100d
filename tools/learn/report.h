// The held-out accuracy table of a training run, in Markdown.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "trainer.h"

namespace learn {

std::string AccuracyTable(const std::vector<ModelReport>& reports, const TrainerOptions& options);
// The glyph models' confident misreads at the readers' cut-offs, and with a left-out
// family its accuracy beside the training faces' (empty without glyph models).
std::string ConfidenceTable(const std::vector<ModelReport>& reports, const TrainerOptions& options);

// A sheet of training glyphs of a glyph model for checking by eye: per label a row of
// grey crops, each with its binary crop below, scaled up twice.
QImage SampleSheet(const ModelSpec& spec, uint64_t seed, int per_label);

}  // namespace learn
