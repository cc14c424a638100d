// Giving the recognisers' work images back while they have nothing to read. Every read
// writes what it reads of these images first, so a read after a release reads as one on
// new images.
#include "plate/box_locators.h"
#include "plate/glyph_feature.h"
#include "plate/glyph_feature_b.h"
#include "plate/plate_recog_a.h"
#include "plate/plate_recog_b.h"
#include "plate/recog_a_digit_reader.h"
#include "plate/recog_b_readers.h"

namespace plate {

namespace {

// Works on any range whose elements have Release(). The loop takes each element by reference, so
// the owner's own images are released and not copies of them.
template <typename Images>
void ReleaseAll(Images& images) {
  for (auto& image : images) image.Release();
}

}  // namespace

void CGlyphFeature::ReleaseImages() {
  // The list holds pointers because a braced list of the images themselves would copy them, and
  // releasing the copies would leave the members as they were.
  for (ByteMatrix* m : {&m_image1, &m_image2, &m_resampled, &m_copy, &m_smoothed, &m_direction, &m_gradA, &m_gradB})
    m->Release();
  m_planeA16.Release();
  m_planeB16.Release();
  ReleaseAll(m_counts);
}

void CGlyphFeatureB::ReleaseImages() {
  for (ByteMatrix* m : {&m_work, &m_binary, &m_scratch, &m_planeA, &m_planeB, &m_resampled, &m_gray}) m->Release();
  m_difference.Release();
  m_mask.Release();
}

void CCharBoxLocator::ReleaseImages() {
  ReleaseAll(m_images);
  ReleaseAll(m_levelImages);
  ReleaseAll(m_labelCopies);
  ReleaseAll(m_moreImages);
}

void CLetterBoxLocator::ReleaseImages() {
  ReleaseAll(m_images);
  ReleaseAll(m_levelImages);
  ReleaseAll(m_labelCopies);
  ReleaseAll(m_plateImages);
}

void CPlateDigitReader::ReleaseImages() {
  // The feature object has work images of its own, so the release is passed on to it before the
  // reader's own images go.
  m_feature.ReleaseImages();
  ReleaseAll(m_largeImages);
  ReleaseAll(m_images);
  m_plane16a.Release();
  m_plane16b.Release();
  m_plane16c.Release();
}

void CPlateRecogA::ReleaseImages() {
  m_feature.ReleaseImages();
  // Each level is itself a range of images, so the release needs one loop more than for a flat
  // array.
  for (auto& level : m_levelGlyphs) ReleaseAll(level);
  ReleaseAll(m_workImages);
  m_largeWork.Release();
  // The readers and locators below are skipped while their pointers are null, so the release also
  // works when some of them do not exist.
  if (m_digitReader) m_digitReader->ReleaseImages();
  if (m_letterLocator) m_letterLocator->ReleaseImages();
  if (m_ordinaryLocaliser) m_ordinaryLocaliser->ReleaseImages();
  if (m_largeLocaliser) m_largeLocaliser->ReleaseImages();
}

void CRegionNumberReader::ReleaseImages() {
  ReleaseAll(m_labelImage);
  ReleaseAll(m_levelImage);
  for (ByteMatrix* m : {&m_smoothed, &m_background, &m_filled}) m->Release();
  ReleaseAll(m_spare);
}

void CCharBinarizer::ReleaseImages() {
  for (ByteMatrix* m : {&m_glyph, &m_background, &m_spare, &m_smoothWork, &m_grayCopy, &m_binaryCopy}) m->Release();
  ReleaseAll(m_labelImage);
  ReleaseAll(m_levelImage);
}

void CPlateRecogB::ReleaseImages() {
  glyph.ReleaseImages();
  ReleaseAll(fieldImages);
  ReleaseAll(workImages);
  furtherWorkImage.Release();
  for (auto& images : candidateImages) ReleaseAll(images);
  ReleaseAll(candLargeGlyph);
  // An entry of either array may be null and is then passed over; the other entries release their
  // own images.
  for (auto& reader : numberReaders)
    if (reader) reader->ReleaseImages();
  for (auto& binarizer : binarizers)
    if (binarizer) binarizer->ReleaseImages();
}

}  // namespace plate
