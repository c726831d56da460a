// Panels, images, shapes, radio groups and timers.
#pragma once

#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>

// A control painted as a filled rectangle, with an optional single frame, an outer and an inner
// bevel separated by `BorderWidth`, and its caption inside them. Its children are laid out within
// the frame and bevels. The default size is 185 by 41.
class TPanel : public TCustomControl {
 public:
  using Self = TPanel;
  explicit TPanel(TComponent* AOwner);

  TBevelCut GetBevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut GetBevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut v);
  int GetBevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int v);
  int GetBorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int v);
  TBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TVerticalAlignment GetVerticalAlignment() const { return verticalAlignment_; }
  void SetVerticalAlignment(TVerticalAlignment v);
  bool GetShowCaption() const { return showCaption_; }
  void SetShowCaption(bool v);

  VCL_PROPERTY(TBevelCut, BevelInner);
  VCL_PROPERTY(TBevelCut, BevelOuter);
  VCL_PROPERTY(int, BevelWidth);
  VCL_PROPERTY(int, BorderWidth);
  VCL_PROPERTY(TBorderStyle, BorderStyle);
  VCL_PROPERTY(TAlignment, Alignment);
  VCL_PROPERTY(TVerticalAlignment, VerticalAlignment);
  VCL_PROPERTY(bool, ShowCaption);

 protected:
  void Paint() override;
  TRect AlignRect() const override;
  // A new caption only needs a repaint.
  void TextChanged() override { Invalidate(); }

 private:
  TBevelCut bevelInner_ = bvNone;
  // By default there is one raised outer bevel, 1 pixel wide, and no inner bevel.
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  // The caption is centred both ways by default.
  TAlignment alignment_ = taCenter;
  TVerticalAlignment verticalAlignment_ = taVerticalCenter;
  bool showCaption_ = true;
};

// Draws its `TPicture`, sized by `Stretch` and `Proportional`, optionally centred, and with a
// transparent bitmap's key colour cleared. The prepared picture is cached between paints.
class TImage : public TGraphicControl {
 public:
  using Self = TImage;
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  TPicture* GetPicture() const { return picture_.get(); }
  // Assigns into the image's own `TPicture`; the image keeps owning `picture_`, and the argument
  // stays the caller's.
  void SetPicture(TPicture* picture) { picture_->Assign(picture); }
  // The picture's bitmap canvas; an empty picture becomes a bitmap of the
  // image's size. Raises EInvalidOperation when the picture is no bitmap.
  TCanvas* GetCanvas();
  bool GetStretch() const { return stretch_; }
  void SetStretch(bool v);
  bool GetProportional() const { return proportional_; }
  void SetProportional(bool v);
  bool GetCenter() const { return center_; }
  void SetCenter(bool v);
  bool GetTransparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);

  VCL_OBJECT_PROPERTY(TPicture, Picture);
  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);
  VCL_PROPERTY(bool, Stretch);
  VCL_PROPERTY(bool, Proportional);
  VCL_PROPERTY(bool, Center);
  VCL_PROPERTY(bool, Transparent);
  VCL_PROPERTY(bool, AutoSize);

  // Internal: draws the picture.
  void PaintImage(void* painter);

 private:
  struct PaintCache;
  void PictureChanged();
  // Owned by the image; its changes reach `PictureChanged`.
  std::unique_ptr<TPicture> picture_;
  // The last picture prepared for drawing, with the inputs it was made from.
  std::unique_ptr<PaintCache> paintCache_;
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool autoSize_ = false;
};

// `stSquare`, `stRoundSquare` and `stCircle` use the control's smaller side, centred.
enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// Draws one shape with its own brush and pen; any change to either repaints it. The default size
// is 65 by 65.
class TShape : public TGraphicControl {
 public:
  using Self = TShape;
  explicit TShape(TComponent* AOwner);
  ~TShape() override;

  TShapeType GetShape() const { return shape_; }
  void SetShape(TShapeType v);
  TBrush* GetBrush() const { return brush_.get(); }
  // Copies into the owned brush or pen; the argument stays the caller's.
  void SetBrush(TBrush* b) { brush_->Assign(b); }
  TPen* GetPen() const { return pen_.get(); }
  void SetPen(TPen* p) { pen_->Assign(p); }

  VCL_PROPERTY(TShapeType, Shape);
  VCL_OBJECT_PROPERTY(TBrush, Brush);
  VCL_OBJECT_PROPERTY(TPen, Pen);

  // Internal: draws the shape.
  void PaintShape(void* painter);

 private:
  TShapeType shape_ = stRectangle;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
};

class TRadioButton;

// A group box of radio buttons made from Items. Choosing a button (by the user,
// or ItemIndex from code) runs OnClick.
class TRadioGroup : public TWinControl {
 public:
  using Self = TRadioGroup;
  explicit TRadioGroup(TComponent* AOwner);
  ~TRadioGroup() override;

  TStrings* GetItems() const { return items_.get(); }
  void SetItems(TStrings* items) { items_->Assign(items); }
  int GetItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  int GetColumns() const { return columns_; }
  void SetColumns(int columns);
  TRadioButton* GetButtons(int index) const;

  VCL_OBJECT_PROPERTY(TStrings, Items);
  VCL_PROPERTY(int, ItemIndex);
  VCL_PROPERTY(int, Columns);
  VCL_READ_INDEXED_PROPERTY(TRadioButton*, Buttons);

 protected:
  void ApplyText() override;
  void Resized() override;
  void EnabledChanged() override;

 private:
  void Rebuild();
  void Arrange();
  // Each change to this list rebuilds `buttons_`.
  std::unique_ptr<TStringList> items_;
  // Buttons are made by `Rebuild` with the group as owner and parent, and deleted there when items
  // go.
  std::vector<TRadioButton*> buttons_;
  // −1 when no button is checked.
  int itemIndex_ = -1;
  // `SetColumns` keeps this within 1..16.
  int columns_ = 1;
  // True while the group itself changes button checks, so the buttons' clicks are ignored.
  bool updating_ = false;
};

// A timer on the main thread's event loop. It runs while Enabled, Interval > 0
// and OnTimer is set; setting Enabled to true (again) or Interval starts a
// fresh interval.
class TTimer : public TComponent {
 public:
  using Self = TTimer;
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool v);
  unsigned GetInterval() const { return interval_; }
  void SetInterval(unsigned v);

  VCL_PROPERTY(bool, Enabled);
  VCL_PROPERTY(unsigned, Interval);

  TNotifyEvent OnTimer;

  // Internal: one tick.
  void Tick();

 private:
  void Update();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // A new timer runs as soon as it has a handler.
  bool enabled_ = true;
  // Milliseconds, as passed to `QTimer::start`.
  unsigned interval_ = 1000;
};
