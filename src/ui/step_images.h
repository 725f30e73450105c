// The pictures of the definition editor: the image list of its tool bar and step list, and the
// hint button's picture.
#pragma once

#include <QIcon>

namespace quillon {

inline constexpr int kStepMarkerImage = 0; ///< the pointing hand that marks the running step
inline constexpr int kNoMarkerImage = -1;  ///< an empty picture of the same size
inline constexpr int kPhoneStepImage = 11; ///< the handset of the phone-number step
inline constexpr int kValueStepImage = 12; ///< the swapped value of the value-replacement step

/// Picture `index` of the image list: 0 the step marker, 1 open, 2 save, 3 to 8 the step kinds 1
/// to 6, 9 delete, 10 the address step, kPhoneStepImage the phone-number step, kValueStepImage the
/// value-replacement step; kNoMarkerImage (or
/// any index without a picture) a transparent 16 x 16 picture, so that rows with and without the
/// marker keep their text in one place.
QIcon StepImage(int index);

/// The picture of the hint button.
QIcon HintImage();

/// The picture of the editor's preview command.
QIcon PreviewImage();

/// The program's own icon (packaging/icons), for its windows and the version window.
QIcon ProgramIcon();

} // namespace quillon
