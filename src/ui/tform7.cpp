/*
 * Runs the tag editor window: it builds three pages of like controls (ID3v2/ID3v1, APE, general),
 * reads the tags of the main playlist's current file into them, and carries the text and picture
 * commands. Each page is reached through a TPageControls record in pages_, so reading, clearing
 * and the commands name a field as page plus TField and never by control. FormShow takes the path
 * from the grid's current row, picks the tabs by extension and calls readAgain, which clears and
 * refills the pages from id3v1_, id3v2_, ape_ and tags_. Each read ends by copying the field texts
 * into read_, which changed() compares against, while showPicture keeps the raw cover bytes in
 * pictureBytes_ beside the scaled bitmap. The main window and the cover-art window reach this one
 * through the hooks the constructor sets.
 */
#include "ui/tform7.h"

#include <algorithm>
#include <cmath>

#include "common/files.h"
#include "common/text.h"
#include "image/imageloader.h"
#include "image/pictures.h"
#include "player/m3u.h"
#include "tags/apev2/apev2library.h"
#include "tags/facade/tagslibrary.h"
#include "tags/id3v1/id3v1library.h"
#include "tags/id3v2/id3v2library.h"
#include "ui/tform1.h"
#include "ui/tform4.h"

namespace ui {

namespace {

constexpr uint16_t kKeyEscape = 0x1B;

// Reads the text of the three field kinds the pages use; any other control yields an empty string.
std::string textOf(const TWinControl* c) {
    if (auto* e = dynamic_cast<const TEdit*>(c)) return e->Text();
    if (auto* m = dynamic_cast<const TMemo*>(c)) return m->Text();
    if (auto* b = dynamic_cast<const TComboBox*>(c)) return b->Text();
    return {};
}

// Writes the text only into an edit, memo or combo box; any other control is left untouched.
void setTextOf(TWinControl* c, const std::string& text) {
    if (auto* e = dynamic_cast<TEdit*>(c)) e->Text.set(text);
    else if (auto* m = dynamic_cast<TMemo*>(c)) m->Text.set(text);
    else if (auto* b = dynamic_cast<TComboBox*>(c)) b->Text.set(text);
}

// Collects the ID3v1 genre names for codes 0 to 147 and sorts them without regard to case, giving
// the drop-down list every genre box shares.
std::vector<std::string> sortedGenres() {
    std::vector<std::string> names;
    for (int i = 0; i < 148; ++i) names.push_back(tags::ID3v1GenreToText(i));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return common::compareNoCase(a, b) < 0; });
    return names;
}

// The c < 0x80 test must come first: without it, char(c) would truncate a wide code point, so
// U+0120 would become 0x20 and count as a space.
bool isProperSeparator(char32_t c) {
    return c < 0x80 && std::string_view(" _;.,1234567890()[]").find(char(c)) != std::string_view::npos;
}

// The picture's kind as the size line names it, from its MIME type or bytes.
std::string pictureKind(const std::string& mime, const std::string& bytes) {
    // The MIME type wins when it names one of the four kinds; otherwise the bytes decide, and an
    // unknown result gives an empty kind, so the size line loses its prefix.
    std::string m = common::asciiLower(mime);
    if (m == "image/jpeg" || m == "image/jpg") return "JPG";
    if (m == "image/png") return "PNG";
    if (m == "image/gif") return "GIF";
    if (m == "image/bmp") return "BMP";
    switch (tags::PicturePointerType(bytes.data(), bytes.size())) {
    case tags::tpfJPEG: return "JPG";
    case tags::tpfPNG: return "PNG";
    case tags::tpfGIF: return "GIF";
    case tags::tpfBMP: return "BMP";
    default: return {};
    }
}

// Indexed by TField: fTitle through fComment map to APE item names, and fURL has no entry, so
// readAPEPage stops at fComment.
const char* const kAPEItems[] = {"Title", "Artist", "Album", "Year", "Track", "Genre", "Comment"};
// Indexed by TField for fTitle through fGenre only; the comment and URL frames are read through
// their own calls.
const char* const kID3v2Frames[] = {"TIT2", "TPE1", "TALB", "TYER", "TRCK", "TCON"};
// The facade's names of each field, the usual one first: the first the
// file has is shown and written back.
const std::vector<std::string> kFacadeNames[] = {
    {"TITLE"}, {"ARTIST"},  {"ALBUM"}, {"YEAR", "DATE", "RELEASEDATE", "RECORDINGDATE"}, {"TRACKNUMBER", "TRACK"},
    {"GENRE"}, {"COMMENT"}, {"WWW"},
};

}  // namespace

// Each page's fields array follows the TField order, so index fComment holds the memo and fURL the
// URL edit; the general page has no size line and no pending edit, hence the two nulls.
TForm7::TForm7(TApplication& app, TForm1& form1, TForm4& form4, const image::TImageLoader& loader)
    : TForm(app, "Form7"), form1_(form1), form4_(form4), loader_(loader), id3v1_(std::make_unique<tags::TID3v1Tag>()),
      id3v2_(std::make_unique<tags::TID3v2Tag>()), ape_(std::make_unique<tags::TAPEv2Tag>()),
      tags_(std::make_unique<tags::TTags>()) {
    Caption.set("Информация о файле");
    pages_[pgID3v2].reset(
        new TPageControls{&TabSheetID3v2,
                          {&EditTitleID3v2Tag, &EditArtistID3v2Tag, &EditAlbumID3v2Tag, &EditYearID3v2Tag,
                           &EditTrackID3v2Tag, &ComboboxGenreID3v2Tag, &MemoCommentID3v2Tag, &EditURLID3v2Tag},
                          &ImageID3v2Tag,
                          &LabelSizeID3v2Tag,
                          &Edit1});
    pages_[pgAPE].reset(new TPageControls{&TabSheetAPE,
                                          {&EditTitleAPETag, &EditArtistAPETag, &EditAlbumAPETag, &EditYearAPETag,
                                           &EditTrackAPETag, &ComboboxGenreAPETag, &MemoCommentAPETag, &EditURLAPETag},
                                          &ImageAPETag,
                                          &LabelSizeAPETag,
                                          &Edit2});
    pages_[pgOther].reset(
        new TPageControls{&TabSheetOther,
                          {&EditTitleOtherTag, &EditArtistOtherTag, &EditAlbumOtherTag, &EditYearOtherTag,
                           &EditTrackOtherTag, &ComboboxGenreOtherTag, &MemoCommentOtherTag, &EditURLOtherTag},
                          &ImageOtherTag,
                          nullptr,
                          nullptr});
    // Set before any read and again in readID3Page after Clear.
    id3v2_->BeginningSearchLength = 128;
    // Item names the file has keep their spelling: a save changes only what was edited.
    tags_->UpperCaseFieldNamesToWrite = false;
    layOut();
    // The general page's box gets the placeholder once here; clearPage never clears that box, so
    // it keeps showing.
    image::ShowResourcePicture(ImageOtherTag, image::TResourcePicture::rpCoverPlaceholder, true);
    image::ShowResourcePicture(ImageAPEPlaceholder, image::TResourcePicture::rpCoverPlaceholder, true);
    // Whenever the APE box's picture changes, the placeholder underneath is shown only while that
    // picture is null.
    ImageAPETag.Picture.observe([this](const TBitmapPtr& p) { ImageAPEPlaceholder.Visible.set(p == nullptr); });
    buildMenus();
    RuntimeTextComponents = {"EditFilePathTag", "LabelSizeID3v2Tag", "LabelSizeAPETag", "Edit1", "Edit2"};

    FormStyle.set(TFormStyle::fsStayOnTop);
    KeyPreview.set(true);
    AcceptFiles.set(true);
    // Escape is marked handled so it does not also reach the focused control.
    OnShortCut = [this](uint16_t key, TShiftState, bool& handled) {
        if (key == kKeyEscape) {
            handled = true;
            Close();
        }
    };
    OnShow = [this] { FormShow(); };
    // Only files with a picture extension that exist are used, and each replaces the last, so of
    // several dropped pictures the last readable one shows.
    OnDropFiles = [this](const std::vector<std::string>& files) {
        for (const std::string& f : files) {
            std::string ext = common::asciiLower(common::extractFileExt(f));
            bool picture = ext == ".gif" || ext == ".bmp" || ext == ".jpg" || ext == ".jpeg" || ext == ".png";
            if (!picture || !common::fileExists(f)) continue;
            // For display only: nothing becomes pending.
            if (auto bytes = common::readFile(f))
                ImageID3v2Tag.Picture.set(loader_.LoadScaledHBitmapFromMemory(
                    *bytes, ImageID3v2Tag.Width(), ImageID3v2Tag.Height(), true, image::FILTER_LANCZOS3));
        }
    };
    ButtonSaveTag.OnClick = [this] { SaveTAGS(); };
    ButtonDeleteTags.OnClick = [this] { ButtonDeleteTagsClick(); };
    ButtonClose.OnClick = [this] { Close(); };
    ButtonBrowseFile.OnClick = [this] { ButtonBrowseFileClick(); };
    // One placement copied per button, with its Anchor set, so each menu drops below the button
    // that opened it.
    const TPopupPlacement below{0, 0, nullptr, false, false, true};
    ButtonCopyTag.OnClick = [this, below] {
        TPopupPlacement at = below;
        at.Anchor = &ButtonCopyTag;
        PopupMenuCopy.Popup(at);
    };
    ButtonCase.OnClick = [this, below] {
        TPopupPlacement at = below;
        at.Anchor = &ButtonCase;
        PopupMenuCase.Popup(at);
    };
    ButtonAutoTag.OnClick = [this, below] {
        TPopupPlacement at = below;
        at.Anchor = &ButtonAutoTag;
        PopupMenuAutoTag.Popup(at);
    };
    // The copy button is hidden on the general page, which has no second tag to copy to or from.
    PageControlTags.OnChange = [this] { ButtonCopyTag.Visible.set(ShownPage() != pgOther); };

    // Opened again on another row while it shows, it loads that row's file:
    // showing a shown window is no change of visibility, so OnShow would not run.
    form1_.Hooks.ShowTagEditor = [this] {
        if (Showing()) FormShow();
        Show();
    };
    form1_.Hooks.TagEditorShowing = [this] { return Showing(); };
    form4_.Hooks.LoadWorkingPicture = [this] { LoadWorkingPicture(); };
    form4_.Hooks.SaveTags = [this] {
        // A null picture from the cover-art window means nothing was edited, so workingEdited_
        // stays false and the save writes no picture from it.
        working_ = form4_.WorkingPicture();
        workingEdited_ = working_ != nullptr;
        workingPage_ = ShownPage();
        // The edited picture is the one the user saw last: it replaces a choice not saved yet.
        if (workingEdited_ && page(workingPage_).pending) page(workingPage_).pending->Text.set("");
        SaveTAGS();
    };
    form4_.Hooks.Closed = [this] {
        // Brings this window back to the front after the cover-art window closes, but only while
        // it still shows.
        if (Showing()) Application().host().BringToFront(*this);
    };
}

TForm7::~TForm7() = default;

// The pages_ entries are all set in the constructor, so dereferencing them here is valid for each
// TPage.
TForm7::TPageControls& TForm7::page(TPage p) { return *pages_[p]; }
const TForm7::TPageControls& TForm7::page(TPage p) const { return *pages_[p]; }

void TForm7::layOut() {
    ClientWidth.set(560);
    ClientHeight.set(400);
    MinWidth.set(560);
    MinHeight.set(400);
    BorderStyle.set(TFormBorderStyle::bsSingle);
    Position.set(TPosition::poDesktopCenter);

    EditFilePathTag.SetBounds(8, 8, 510, 23);
    EditFilePathTag.ReadOnly.set(true);
    ButtonBrowseFile.SetBounds(524, 7, 28, 25);
    ButtonBrowseFile.Hint.set("Расположение файла");
    PageControlTags.SetBounds(8, 38, 544, 314);

    // Indexed by TField: the comment entry is empty, and only TEdit fields get a hint, so the memo
    // gets none.
    const char* const hints[] = {"Название", "Артист", "Альбом", "Год", "Трек", "Жанр", "", "URL"};
    const std::vector<std::string> genres = sortedGenres();
    for (TPage p : {pgID3v2, pgAPE, pgOther}) {
        TPageControls& pc = page(p);
        std::vector<TLabel*> labels;
        // Gathers this sheet's labels, leaving out the size line; the i-th found is placed as
        // fieldOf[i], so Components() must yield them in their declared order: title, artist,
        // album, year, track, genre, URL, comment.
        for (TComponent* c : Components())
            if (auto* l = dynamic_cast<TLabel*>(c); l && l->Parent() == pc.sheet && l != pc.sizeLine)
                labels.push_back(l);
        // Labels in field-map order: title, artist, album, year, track, genre, URL, comment.
        const int rows[] = {8, 36, 64, 92, 92, 120, 148, 176};
        const int fieldOf[] = {fTitle, fArtist, fAlbum, fYear, fTrack, fGenre, fURL, fComment};
        for (size_t i = 0; i < labels.size() && i < 8; ++i) {
            // Year and track share the row at 92: the track label sits at x 200, between the year
            // field (96 to 192) and the track field at 244.
            bool track = fieldOf[i] == fTrack;
            labels[i]->SetBounds(track ? 200 : 8, rows[i] + 3, track ? 40 : 86, 16);
        }
        auto place = [&](TField f, int left, int top, int width, int height = 23) {
            pc.fields[f]->SetBounds(left, top, width, height);
        };
        place(fTitle, 96, 8, 260);
        place(fArtist, 96, 36, 260);
        place(fAlbum, 96, 64, 260);
        place(fYear, 96, 92, 96);
        place(fTrack, 244, 92, 112);
        place(fGenre, 96, 120, 260);
        place(fURL, 96, 148, 260);
        place(fComment, 96, 176, 260, 100);
        for (int f = 0; f < fCount; ++f)
            if (auto* e = dynamic_cast<TEdit*>(pc.fields[size_t(f)])) e->TextHint.set(hints[f]);
        // The genre field is a combo box on every page, so the static cast holds; csDropDown lets
        // the user type a genre not in the list.
        auto* genre = static_cast<TComboBox*>(pc.fields[fGenre]);
        genre->Items.set(genres);
        genre->Style.set(TComboBoxStyle::csDropDown);
        genre->TextHint.set(hints[fGenre]);
        genre->DropDownCount.set(24);
        pc.image->SetBounds(368, 8, 160, 160);
        pc.image->Stretch.set(true);
        pc.image->Proportional.set(true);
        pc.image->Center.set(true);
        if (pc.sizeLine) pc.sizeLine->SetBounds(368, 174, 160, 16);
    }
    // Same bounds as the APE image box, so the placeholder sits exactly behind it.
    ImageAPEPlaceholder.SetBounds(368, 8, 160, 160);

    PanelButtons.Align.set(TAlign::alBottom);
    PanelButtons.Height.set(44);
    ButtonCopyTag.SetBounds(8, 10, 90, 27);
    ButtonCopyTag.Hint.set("Копировать данные из одного тега в другой");
    ButtonCase.SetBounds(104, 10, 40, 27);
    ButtonCase.Hint.set("Изменить регистр букв в тегах");
    ButtonAutoTag.SetBounds(150, 10, 60, 27);
    ButtonAutoTag.Hint.set("Автозаполнение: Имя файла -> Тег (%artist% - %title%)");
    ButtonSaveTag.SetBounds(310, 10, 78, 27);
    ButtonDeleteTags.SetBounds(392, 10, 78, 27);
    ButtonDeleteTags.Hint.set("Удалить тег");
    ButtonClose.SetBounds(474, 10, 78, 27);
    // The two pending-picture edits only hold state and are never shown.
    Edit1.Visible.set(false);
    Edit2.Visible.set(false);
}

void TForm7::buildMenus() {
    PopupMenuCopy.Add(&ID3v2ToAPEMenu);
    PopupMenuCopy.Add(&APEToID3v2Menu);
    ID3v2ToAPEMenu.OnClick = [this] { CopyTagsMenuClick(true); };
    APEToID3v2Menu.OnClick = [this] { CopyTagsMenuClick(false); };
    for (TMenuItem* item : {&ProperCaseMenu, &UpperCaseMenu, &LowerCaseMenu}) PopupMenuCase.Add(item);
    ProperCaseMenu.OnClick = [this] { CaseMenuClick(0); };
    UpperCaseMenu.OnClick = [this] { CaseMenuClick(1); };
    LowerCaseMenu.OnClick = [this] { CaseMenuClick(2); };
    PopupMenuAutoTag.Add(&AutoTagMenu);
    AutoTagMenu.OnClick = [this] { AutoTagMenuClick(); };

    struct PictureMenu {
        TPage page;
        TPopupMenu* menu;
        TMenuItem *browse, *search, *images, *web, *copy, *paste, *edit, *saveAs, *del;
    };
    // The ID3v2 and APE boxes get the same menu wiring; the general page's box gets no picture
    // menu.
    for (const PictureMenu& m :
         {PictureMenu{pgID3v2, &PopupMenuPictureID3v2, &BrowsePictureID3v2Menu, &SearchPictureID3v2Menu,
                      &SearchImagesID3v2Menu, &SearchWebID3v2Menu, &CopyPictureID3v2Menu, &PastePictureID3v2Menu,
                      &EditPictureID3v2Menu, &SavePictureID3v2Menu, &DeletePictureID3v2Menu},
          PictureMenu{pgAPE, &PopupMenuPictureAPE, &BrowsePictureAPEMenu, &SearchPictureAPEMenu, &SearchImagesAPEMenu,
                      &SearchWebAPEMenu, &CopyPictureAPEMenu, &PastePictureAPEMenu, &EditPictureAPEMenu,
                      &SavePictureAPEMenu, &DeletePictureAPEMenu}}) {
        for (TMenuItem* item : {m.browse, m.search, m.copy, m.paste, m.edit, m.saveAs, m.del}) m.menu->Add(item);
        // Search is a submenu holding the images and web search items.
        m.search->Add(m.images);
        m.search->Add(m.web);
        // The page is captured by value so each handler stays bound to its own box.
        TPage p = m.page;
        m.browse->OnClick = [this, p] { BrowsePictureClick(p); };
        m.images->OnClick = [this, p] { SearchPictureClick(p, true); };
        m.web->OnClick = [this, p] { SearchPictureClick(p, false); };
        m.copy->OnClick = [this, p] { CopyPictureClick(p); };
        m.paste->OnClick = [this, p] { PastePictureClick(p); };
        m.edit->OnClick = [this, p] { EditPictureClick(p); };
        m.saveAs->OnClick = [this, p] { SavePictureAsClick(p); };
        m.del->OnClick = [this, p] { DeletePictureClick(p); };
        // Commands on a picture only while the box holds one, pasting only
        // while the clipboard does.
        m.menu->OnPopup = [this, m] {
            bool has = page(m.page).image->Picture() != nullptr;
            for (TMenuItem* item : {m.copy, m.edit, m.saveAs, m.del}) item->Enabled.set(has);
            platform::Desktop* desktop = form1_.DesktopService;
            // Paste stays disabled when the main window has no desktop service.
            m.paste->Enabled.set(desktop && desktop->ClipboardPicture().has_value());
        };
        page(p).image->PopupMenu = m.menu;
    }
}

std::string TForm7::FieldText(TPage p, TField f) const { return textOf(page(p).fields[f]); }
void TForm7::SetFieldText(TPage p, TField f, const std::string& text) { setTextOf(page(p).fields[f], text); }

TForm7::TPage TForm7::ShownPage() const {
    int index = PageControlTags.ActivePageIndex();
    // Tab index 1 is APE and 2 the general page; any other index, including -1 for none, counts as
    // ID3v2.
    return index == 1 ? pgAPE : index == 2 ? pgOther : pgID3v2;
}

// True when the field's text differs from its text after the last read; for example, retyping the
// same title leaves it unchanged.
bool TForm7::changed(TPage p, TField f) const { return FieldText(p, f) != read_[p][f]; }

const std::string& TForm7::ShownPictureBytes(TPage p) const { return pictureBytes_[p]; }

// --- Reading ---------------------------------------------------------------

void TForm7::clearPage(TPage p) {
    // Resets the texts, the read_ snapshot, and the stored picture bytes and MIME type together,
    // so changed() and the picture state agree with the now empty fields.
    TPageControls& pc = page(p);
    for (TWinControl* c : pc.fields) setTextOf(c, "");
    read_[p].fill({});
    pictureBytes_[p].clear();
    pictureMime_[p].clear();
    if (pc.sizeLine) pc.sizeLine->Caption.set("");
    // The general page's box keeps its placeholder picture.
    if (p != pgOther) pc.image->Clear();
}

void TForm7::FormShow() {
    const TStringGrid& grid = form1_.StringGrid1;
    int row = grid.Row();
    // An out-of-range row, such as -1 in an empty grid, gives an empty path.
    std::string path = row >= 0 && row < grid.RowCount() ? grid.Cell(player::colLocation, row) : std::string();
    EditFilePathTag.Text.set(path);
    // Clears any pending picture choice and the working picture, so nothing from the previous file
    // is saved into this one.
    Edit1.Text.set("");
    Edit2.Text.set("");
    working_.reset();
    workingEdited_ = false;
    for (TPage p : {pgID3v2, pgAPE, pgOther}) clearPage(p);
    std::string ext = common::asciiUpper(common::extractFileExt(path));
    // An MP3 shows the ID3v2 and APE tabs, an APE file only the APE tab, and every other file only
    // the general tab.
    const bool mp3 = ext == ".MP3", ape = ext == ".APE";
    TabSheetID3v2.TabVisible.set(mp3);
    TabSheetAPE.TabVisible.set(mp3 || ape);
    TabSheetOther.TabVisible.set(!mp3 && !ape);
    PageControlTags.ActivePageIndex.set(mp3 ? 0 : ape ? 1 : 2);
    ButtonCopyTag.Visible.set(mp3 || ape);
    // A missing file leaves the cleared pages as they are.
    if (!common::fileExists(path)) return;
    readAgain();
}

void TForm7::readAgain() {
    // A file that cannot be read now leaves the window as it is, edits and all.
    if (OpenFailure(EditFilePathTag.Text())) return;
    std::string ext = common::asciiUpper(common::extractFileExt(EditFilePathTag.Text()));
    if (ext == ".MP3") {
        // Only the pages the file's kind uses are cleared and read, so the other pages keep their
        // contents.
        clearPage(pgID3v2);
        clearPage(pgAPE);
        readID3Page();
        readAPEPage();
    } else if (ext == ".APE") {
        clearPage(pgAPE);
        readAPEPage();
    } else {
        clearPage(pgOther);
        readOtherPage();
    }
}

void TForm7::readID3Page() {
    const std::string path = EditFilePathTag.Text();
    // The ID3v1 tag fills the fields first; a loaded ID3v2 tag then overwrites them.
    id3v1_->Clear();
    id3v1_->LoadFromFile(path);
    if (id3v1_->Loaded) {
        SetFieldText(pgID3v2, fTitle, id3v1_->Title);
        SetFieldText(pgID3v2, fArtist, id3v1_->Artist);
        SetFieldText(pgID3v2, fAlbum, id3v1_->Album);
        SetFieldText(pgID3v2, fYear, id3v1_->Year);
        // A track number of 0 shows as an empty field, not as "0".
        SetFieldText(pgID3v2, fTrack, id3v1_->Track ? std::to_string(id3v1_->Track) : std::string());
        SetFieldText(pgID3v2, fGenre, id3v1_->Genre);
        SetFieldText(pgID3v2, fComment, id3v1_->Comment);
    }
    id3v2_->Clear();
    id3v2_->BeginningSearchLength = 128;
    id3v2_->LoadFromFile(path);
    // The default year frame follows the tag version, for a tag that holds no year frame at all.
    yearFrame_ = id3v2_->MajorVersion >= 4 ? "TDRC" : "TYER";
    // Only a tag that is there replaces what the ID3v1 tag showed.
    if (id3v2_->Loaded) {
        for (TField f : {fTitle, fArtist, fAlbum, fTrack}) SetFieldText(pgID3v2, f, id3v2_->GetText(kID3v2Frames[f]));
        // TYER wins when it has text; otherwise an existing TDRC supplies the year. For example, a
        // version 2.3 tag holding only TDRC shows TDRC's year, and yearFrame_ becomes TDRC.
        std::string year = id3v2_->GetText("TYER");
        if (year.empty() && id3v2_->FrameExists("TDRC") >= 0) {
            year = id3v2_->GetText("TDRC");
            yearFrame_ = "TDRC";
        } else if (id3v2_->FrameExists("TYER") >= 0) {
            yearFrame_ = "TYER";
        }
        SetFieldText(pgID3v2, fYear, year);
        // The genre frame's text is decoded before it is shown.
        SetFieldText(pgID3v2, fGenre, tags::DecodeID3v2Genre(id3v2_->GetText("TCON")));
        std::string url, comment, language, description;
        if (int64_t i = id3v2_->FrameExists("WXXX"); i >= 0) url = id3v2_->GetUserDefinedURLLink(i, description);
        if (int64_t i = id3v2_->FrameExists("COMM"); i >= 0) comment = id3v2_->GetComment(i, language, description);
        SetFieldText(pgID3v2, fURL, url);
        SetFieldText(pgID3v2, fComment, comment);
        // Index of the first cover picture; a negative value means none.
        int64_t apic = id3v2_->GetFrameIndexOfCoverArtIndex(0);
        std::string mime, desc, bytes;
        uint8_t type = 0;
        if (apic >= 0 && id3v2_->GetCoverPictureInfo(apic, mime, desc, type, &bytes)) {
            pictureMime_[pgID3v2] = mime;
            showPicture(pgID3v2, bytes);
        }
    }
    // The snapshot is taken after both tags are applied, so it holds exactly what the fields show.
    for (int f = 0; f < fCount; ++f) read_[pgID3v2][size_t(f)] = FieldText(pgID3v2, TField(f));
    // Runs last, so the grid's title is refreshed from the file just read.
    refreshPlaylistTitle();
}

void TForm7::readAPEPage() {
    ape_->Clear();
    ape_->LoadFromFile(EditFilePathTag.Text());
    if (ape_->Loaded) {
        for (int f = fTitle; f <= fComment; ++f) SetFieldText(pgAPE, TField(f), ape_->GetText(kAPEItems[f]));
        int index = ape_->GetFrameIndexOfCoverArtIndex(0);
        tags::TMemoryStream picture;
        tags::TAPEv2PictureFormat format = tags::pfUnknown;
        std::string description;
        if (index >= 0 && ape_->GetCoverArtFromFrame(index, picture, format, description)) {
            const char* const mimes[] = {"", "image/jpeg", "image/png", "image/bmp", "image/gif"};
            // Formats outside 0 to 4 map to an empty MIME type, and pictureKind then falls back to
            // the bytes.
            pictureMime_[pgAPE] = mimes[format >= 0 && format <= 4 ? format : 0];
            showPicture(pgAPE, picture.Bytes());
        }
    }
    for (int f = 0; f < fCount; ++f) read_[pgAPE][size_t(f)] = FieldText(pgAPE, TField(f));
}

void TForm7::readOtherPage() {
    tags_->Clear();
    tags_->LoadFromFile(EditFilePathTag.Text());
    for (int f = 0; f < fCount; ++f) {
        const std::vector<std::string>& names = kFacadeNames[f];
        // The usual name is the default; the first name the file already has replaces it, so a
        // later save writes back under the spelling the file uses.
        facadeNames_[f] = names.front();
        for (const std::string& n : names)
            if (tags_->Exists(n) >= 0) {
                facadeNames_[f] = n;
                break;
            }
    }
    if (tags_->Loaded) {
        for (int f = 0; f < fCount; ++f) {
            const std::string& name = facadeNames_[f];
            std::string text;
            // The URL is the last entry of its name; the others the first.
            for (const auto& t : tags_->Tags)
                if (common::equalsNoCase(t->Name, name)) {
                    text = t->Value;
                    // For the URL the loop keeps going, so the last matching entry wins; for
                    // example, two WWW entries show the second.
                    if (f != fURL) break;
                }
            SetFieldText(pgOther, TField(f), text);
        }
    }
    // The snapshot is taken even when no tag loaded, so empty fields count as unchanged.
    for (int f = 0; f < fCount; ++f) read_[pgOther][size_t(f)] = FieldText(pgOther, TField(f));
}

void TForm7::refreshPlaylistTitle() {
    // A separate scan through the facade, apart from the page just read.
    tags::TTags scan;
    std::string path = EditFilePathTag.Text();
    scan.LoadFromFile(path);
    if (!scan.Loaded) return;
    std::string artist = scan.GetText("ARTIST"), title = scan.GetText("TITLE");
    // Both parts empty leaves the grid alone; otherwise the title is written as "artist - title".
    if ((artist + title).empty()) return;
    TStringGrid& grid = form1_.StringGrid1;
    int row = grid.Row();
    // Writes only when the current row still holds this same path, so a row that moved meanwhile
    // is not overwritten.
    if (row >= 0 && row < grid.RowCount() && grid.Cell(player::colLocation, row) == path)
        grid.SetCell(player::colTitle, row, artist + " - " + title);
}

std::string TForm7::FormatPictureSize(uint64_t bytes) {
    // Below 700 the count is shown in bytes: 699 gives "699 B".
    if (bytes < 700) return std::to_string(bytes) + " B";
    const char* const units[] = {" kB", " MB", " GB"};
    double value = double(bytes);
    int unit = -1;
    // Divides by 1024 until the value is under 700 or gigabytes are reached. 700 bytes gives 0.68,
    // rounded to "1 kB"; 5,000,000 gives 4882.8 and then 4.77, rounded to "5 MB".
    while (value >= 700 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    return std::to_string(static_cast<long long>(std::nearbyint(value))) + units[unit];
}

void TForm7::showPicture(TPage p, const std::string& bytes) {
    TPageControls& pc = page(p);
    // The raw bytes are kept even when they fail to decode.
    pictureBytes_[p] = bytes;
    pc.image->Clear();
    if (bytes.empty()) {
        if (pc.sizeLine) pc.sizeLine->Caption.set("");
        return;
    }
    // Width and height start at 0, so they are defined whatever the loader reports.
    int width = 0, height = 0;
    loader_.GetImageSizeFromMemory(bytes, width, height);
    std::string kind = pictureKind(pictureMime_[p], bytes);
    // For example: "JPG: 48 kB, 500 x 500" for 49152 bytes.
    if (pc.sizeLine)
        pc.sizeLine->Caption.set((kind.empty() ? "" : kind + ": ") + FormatPictureSize(bytes.size()) + ", " +
                                 std::to_string(width) + " x " + std::to_string(height));
    // A picture that does not decode leaves the box empty, without a word.
    pc.image->Picture.set(loader_.LoadScaledHBitmapFromMemory(bytes, pc.image->Width(), pc.image->Height(), true,
                                                              image::FILTER_LANCZOS3));
}

// --- Text commands -----------------------------------------------------------

std::string TForm7::ProperCase(const std::string& text) {
    std::u32string cps;
    // Works on code points, so the case changes apply to non-ASCII letters too.
    for (size_t pos = 0; pos < text.size();) cps.push_back(common::decodeUtf8(text, pos));
    if (cps.empty()) return {};
    // The first code point is always upper-cased, whatever it is.
    cps[0] = common::toUpperCp(cps[0]);
    for (size_t i = 0; i + 1 < cps.size(); ++i)
        cps[i + 1] = isProperSeparator(cps[i]) ? common::toUpperCp(cps[i + 1]) : common::toLowerCp(cps[i + 1]);
    std::string out;
    for (char32_t c : cps) common::appendUtf8(out, c);
    return out;
}

void TForm7::CaseMenuClick(int mode) {
    TPage p = ShownPage();
    std::vector<TField> fields = {fTitle, fArtist, fAlbum};
    // The general page's comment keeps its case, and year, track, genre and URL are never touched
    // on any page.
    if (p != pgOther) fields.push_back(fComment);
    for (TField f : fields) {
        std::string text = FieldText(p, f);
        SetFieldText(p, f, mode == 0 ? ProperCase(text) : mode == 1 ? common::toUpper(text) : common::toLower(text));
    }
}

bool TForm7::ArtistTitleFromFileName(const std::string& path, std::string& artist, std::string& title) {
    std::string name = common::extractFileName(path);
    // Strips the extension, then splits at the first " - ": "A - B - C.mp3" gives artist "A" and
    // title "B - C".
    name.resize(name.size() - common::extractFileExt(name).size());
    size_t dash = name.find(" - ");
    if (dash == std::string::npos) return false;
    artist = name.substr(0, dash);
    title = name.substr(dash + 3);
    return true;
}

void TForm7::AutoTagMenuClick() {
    std::string artist, title;
    // A name without " - " leaves the fields unchanged.
    if (!ArtistTitleFromFileName(EditFilePathTag.Text(), artist, title)) return;
    SetFieldText(ShownPage(), fArtist, artist);
    SetFieldText(ShownPage(), fTitle, title);
}

void TForm7::CopyTagsMenuClick(bool id3v2ToAPE) {
    TPage from = id3v2ToAPE ? pgID3v2 : pgAPE, to = id3v2ToAPE ? pgAPE : pgID3v2;
    // The URL and the picture are not copied; the target page's fields are simply overwritten.
    for (TField f : {fTitle, fArtist, fAlbum, fYear, fTrack, fComment, fGenre}) SetFieldText(to, f, FieldText(from, f));
}

void TForm7::ButtonBrowseFileClick() {
    const std::string path = EditFilePathTag.Text();
    // Does nothing when the path is empty or the main window has no desktop service.
    if (!path.empty() && form1_.DesktopService) form1_.DesktopService->ShowInFileManager(path);
}

}  // namespace ui
