// The equalizer page: presets, band sliders, effects, the volume choice and
// ReplayGain, applied to the main window's current channel as they change.
#include <algorithm>

#include "player/playbackmath.h"
#include "tags/facade/replaygain.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

namespace ui {

// Fills the page and sets where each control sits. The preset list is every preset name with the
// custom name added after them, so the custom entry always comes after the presets.
void TForm2::layOutEqualizer() {
    GroupBoxEQ.Caption.set("Эквалайзер");
    GroupBoxEQ.SetBounds(8, 4, 470, 58);
    std::vector<std::string> presets;
    for (const player::TEQPreset& p : player::EQPresets) presets.emplace_back(p.Name);
    presets.emplace_back(player::kEQCustomName);
    boxEQSelect.Style.set(TComboBoxStyle::csDropDownList);
    boxEQSelect.Items.set(std::move(presets));
    boxEQSelect.SetBounds(10, 4, 200, 24);
    chEqualizer.SetBounds(226, 4, 220, 24);

    GroupBoxLevels.Caption.set("Уровни");
    GroupBoxLevels.SetBounds(8, 66, 470, 196);
    auto sliders = EQSliders();
    TLabel* labels[] = {&Label80Hz,   &Label170Hz,  &Label310Hz,   &Label600Hz,   &Label1000Hz,
                        &Label3000Hz, &Label6000Hz, &Label10000Hz, &Label12000Hz, &Label16000Hz};
    for (size_t band = 0; band < sliders.size(); ++band) {
        // Columns are 45 wide. Band 0 sits at x 10, with its slider at 16. Band 9 sits at 415: its
        // slider spans 421 to 453 and its label 415 to 459, inside the 470-wide box.
        const int x = 10 + static_cast<int>(band) * 45;
        TTrackBar& bar = *sliders[band];
        bar.Orientation.set(TTrackBarOrientation::trVertical);
        bar.Frequency.set(5);
        bar.Position.set(0);  // before the handlers: the start is no move of the user's
        bar.SetBounds(x + 6, 2, 32, 150);
        labels[band]->SetBounds(x, 154, 44, 16);
        labels[band]->Alignment.set(TAlignment::taCenter);
    }

    GroupBoxEffects.Caption.set("Эффекты");
    GroupBoxEffects.SetBounds(8, 266, 284, 82);
    TCheckBox* effects[] = {&chFlange, &chChorus, &chEcho, &chReverb, &BassEF, &RotateEF};
    // Three columns of 90 and two rows of 28. For example, i = 4 (BassEF) gives column 1, row 1,
    // which is x 100, y 32.
    for (size_t i = 0; i < std::size(effects); ++i)
        effects[i]->SetBounds(10 + static_cast<int>(i % 3) * 90, 4 + static_cast<int>(i / 3) * 28, 88, 24);

    GroupBoxVolume.Caption.set("Громкость");
    GroupBoxVolume.SetBounds(298, 266, 180, 82);
    RadioButton_Player.SetBounds(10, 4, 166, 24);
    RadioButton_System.SetBounds(10, 32, 166, 24);

    GroupBoxReplayGain.Caption.set("ReplayGain");
    GroupBoxReplayGain.SetBounds(8, 352, 470, 84);
    RadioButton_RGOff.SetBounds(10, 2, 74, 24);
    RadioButton_RGTrack.SetBounds(86, 2, 74, 24);
    RadioButton_RGAlbum.SetBounds(162, 2, 84, 24);
    CheckBox_RGClip.SetBounds(250, 2, 214, 24);
    std::vector<std::string> preAmps;
    // One item per whole dB from -limit to +limit, so an item's index is dB + limit. Positive
    // values get a "+"; zero reads "0 dB".
    for (int dB = -player::kReplayGainPreAmpLimit; dB <= player::kReplayGainPreAmpLimit; ++dB)
        preAmps.push_back((dB > 0 ? "+" : "") + std::to_string(dB) + " dB");
    for (TComboBox* box : {&ComboBox_RGPreAmp, &ComboBox_RGWithout}) {
        box->Style.set(TComboBoxStyle::csDropDownList);
        box->Items.set(preAmps);
        // Both boxes start at 0 dB until the stored settings choose another value.
        SelectPreAmp(*box, 0);
    }
    Label_RGPreAmp.SetBounds(10, 32, 110, 24);
    ComboBox_RGPreAmp.SetBounds(122, 30, 84, 24);
    ComboBox_RGPreAmp.Hint.set("Добавляется к усилению из тегов ReplayGain файла");
    Label_RGWithout.SetBounds(222, 32, 150, 24);
    ComboBox_RGWithout.SetBounds(376, 30, 84, 24);
    ComboBox_RGWithout.Hint.set("Усиление для файлов без тегов ReplayGain");
    // Off, and no more than full scale, until the settings say otherwise.
    RadioButton_RGOff.Checked.set(true);
    CheckBox_RGClip.Checked.set(true);
}

// The inverse of SelectPreAmp: item limit + 3 reads as +3 dB. A box with nothing selected (index
// -1) counts as 0 dB.
int TForm2::PreAmpOf(const TComboBox& box) {
    return box.ItemIndex() < 0 ? 0 : box.ItemIndex() - player::kReplayGainPreAmpLimit;
}

// A value beyond the list lands on its nearest end. For example, limit + 5 selects the last item,
// index 2 × limit.
void TForm2::SelectPreAmp(TComboBox& box, int dB) {
    box.SelectIndex(std::clamp(dB, -player::kReplayGainPreAmpLimit, player::kReplayGainPreAmpLimit) +
                    player::kReplayGainPreAmpLimit);
}

player::TReplayGainSettings TForm2::ReplayGainSettings() const {
    player::TReplayGainSettings s;
    // Track wins, then Album. With neither checked the mode is Off, even if no radio button is
    // checked.
    s.Mode = RadioButton_RGTrack.Checked()   ? player::TReplayGainMode::Track
             : RadioButton_RGAlbum.Checked() ? player::TReplayGainMode::Album
                                             : player::TReplayGainMode::Off;
    s.PreAmp = PreAmpOf(ComboBox_RGPreAmp);
    s.PreAmpWithout = PreAmpOf(ComboBox_RGWithout);
    s.PreventClipping = CheckBox_RGClip.Checked();
    return s;
}

// Runs on any change to the ReplayGain controls. It hands the whole set of settings to the stage
// each time.
void TForm2::ReplayGainChange() {
    // The pre-amps mean nothing while it is off.
    const bool on = !RadioButton_RGOff.Checked();
    for (TWinControl* c :
         std::initializer_list<TWinControl*>{&ComboBox_RGPreAmp, &ComboBox_RGWithout, &CheckBox_RGClip})
        c->Enabled.set(on);
    ReplayGain.SetSettings(ReplayGainSettings());
}

void TForm2::ApplyReplayGain(const tags::TTags& tags) {
    // Reads the gains from the tags and attaches the stage to the channel the main window is
    // playing now.
    ReplayGain.Attach(engine_, form1_.CurrentChannel, tags::ReadReplayGain(tags));
}

void TForm2::BASS_RestoreSoundEffect() { Effects.Restore(engine_, form1_.CurrentChannel); }

void TForm2::BASS_SetSoundEffects(TSNDEffects effects) {
    Effects.Apply(engine_, form1_.CurrentChannel, effects);
    // The box stays ticked from one track to the next, so the sweep goes along.
    Rotate.Follow(engine_, form1_.CurrentChannel);
}

void TForm2::BASS_SetDefaultSoundEffect(TSNDEffects effects) { Effects.SetDefault(effects); }

// A slider's position is the negated gain, because the minimum is at the top. A gain of +6 puts
// the slider at -6, and TrackBarChange negates it back to +6.
void TForm2::SetEQValues(const TEQArray& gains) {
    auto sliders = EQSliders();
    for (size_t band = 0; band < sliders.size(); ++band) sliders[band]->Position.set(-gains[band]);
}

void TForm2::boxEQSelectChange() {
    // Raised across the slider moves so that TrackBarChange does not switch the box to the custom
    // entry.
    ApplyingPreset = true;
    int index = boxEQSelect.ItemIndex();
    // The custom entry, or no selection, is past the presets. Either one leaves the gains and the
    // sliders as they are.
    if (index >= 0 && index < static_cast<int>(player::EQPresets.size())) {
        const TEQArray& gains = player::EQPresets[static_cast<size_t>(index)].Gains;
        // The gains are stored before the sliders move. Each slider's handler then writes the same
        // value back.
        Effects.EQGains = gains;
        SetEQValues(gains);
    }
    ApplyingPreset = false;
}

void TForm2::TrackBarChange(size_t band) {
    // The slider range of -15 to 15 fits an int8_t.
    Effects.EQGains[band] = static_cast<int8_t>(-EQSliders()[band]->Position());
    if (!ApplyingPreset) boxEQSelect.SelectIndex(player::kEQCustom);
    // A slider moved by the stored settings or a preset does not switch on
    // an equalizer whose box is unticked.
    if (chEqualizer.Checked()) Effects.CurrentEffects |= seEqualizer;
    BASS_SetSoundEffects(Effects.CurrentEffects);
    // Later applications use the wider bands; the 6 kHz slider alone leaves them.
    if (band != 6) Effects.EQParams.fBandwidth = 5;
}

// Sets or clears this effect's flag, then applies the whole set again, so the other effects stay.
void TForm2::effectClick(TCheckBox& box, player::TSNDEffect member) {
    if (box.Checked()) Effects.CurrentEffects |= member;
    else Effects.CurrentEffects &= static_cast<TSNDEffects>(~member);
    BASS_SetSoundEffects(Effects.CurrentEffects);
}

void TForm2::RotateEFClick() {
    // The sweep is kept apart from the effect flags. BASS_SetSoundEffects moves it to each new
    // channel.
    if (RotateEF.Checked()) Rotate.Start(engine_, form1_.CurrentChannel);
    else Rotate.Stop(engine_);
}

void TForm2::sliderMouseDown(TTrackBar& bar, TMouseButton button, int y) {
    // Only the left button drags. A right click leaves the thumb where it is.
    if (button != TMouseButton::mbLeft) return;
    dragSlider_ = &bar;
    // The thumb jumps to the click, without margins; the minimum is at the top.
    if (auto p = player::TrackBarClickPositionNoMargin(bar.Min(), bar.Max(), bar.Height(), y)) bar.Position.set(*p);
}

// The preset box and the sliders are usable only while the equalizer is on; their values are kept
// while it is off.
void TForm2::chEqualizerClick() {
    const bool on = chEqualizer.Checked();
    boxEQSelect.Enabled.set(on);
    for (TTrackBar* bar : EQSliders()) bar->Enabled.set(on);
    if (on) Effects.CurrentEffects |= seEqualizer;
    else Effects.CurrentEffects &= static_cast<TSNDEffects>(~seEqualizer);
    BASS_SetSoundEffects(Effects.CurrentEffects);
}

// Shows one of the main window's two volume bars and hides the other.
void TForm2::VolumeRadioClick() {
    bool player = RadioButton_Player.Checked();
    form1_.barVolume.Visible.set(player);
    form1_.barVolumeSys.Visible.set(!player);
}

}  // namespace ui
