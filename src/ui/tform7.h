// The tag editor: the basic tags of the file in the main playlist's current
// row. An MP3 file shows its ID3v2/ID3v1 page and its APE page, an APE file
// its APE page, any other file the general page, which goes through the tag
// facade.
//
// A save writes only what the user changed: a field whose text is still the
// one that was read leaves its frame or item alone, and a picture is written
// only when the user chose, deleted or edited one. Everything else in the
// file (other frames, other pictures, other tag formats, the audio) stays as
// it was. After every save the window reads the file again, so that it shows
// what the file really holds.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kit/controls.h"
#include "kit/form.h"
#include "kit/menu.h"

namespace image {
class TImageLoader;
}
namespace tags {
class TID3v1Tag;
class TID3v2Tag;
class TAPEv2Tag;
class TTags;
}  // namespace tags

namespace ui {

class TForm1;
class TForm4;

class TForm7 : public TForm {
public:
    TForm7(TApplication& app, TForm1& form1, TForm4& form4, const image::TImageLoader& loader);
    ~TForm7() override;

    TEdit EditFilePathTag{this, "EditFilePathTag"};
    TButton ButtonBrowseFile{this, "ButtonBrowseFile", "..."};
    TPageControl PageControlTags{this, "PageControlTags"};

    TTabSheet TabSheetID3v2{&PageControlTags, "TabSheetID3v2", "ID3v2 and ID3v1"};
    TLabel LabelTitleID3v2Tag{&TabSheetID3v2, "LabelTitleID3v2Tag", "Название:"};
    TEdit EditTitleID3v2Tag{&TabSheetID3v2, "EditTitleID3v2Tag"};
    TLabel LabelArtistID3v2Tag{&TabSheetID3v2, "LabelArtistID3v2Tag", "Артист:"};
    TEdit EditArtistID3v2Tag{&TabSheetID3v2, "EditArtistID3v2Tag"};
    TLabel LabelAlbumID3v2Tag{&TabSheetID3v2, "LabelAlbumID3v2Tag", "Альбом:"};
    TEdit EditAlbumID3v2Tag{&TabSheetID3v2, "EditAlbumID3v2Tag"};
    TLabel LabelYearID3v2Tag{&TabSheetID3v2, "LabelYearID3v2Tag", "Год:"};
    TEdit EditYearID3v2Tag{&TabSheetID3v2, "EditYearID3v2Tag"};
    TLabel LabelTrackID3v2Tag{&TabSheetID3v2, "LabelTrackID3v2Tag", "Трек:"};
    TEdit EditTrackID3v2Tag{&TabSheetID3v2, "EditTrackID3v2Tag"};
    TLabel LabelGenreID3v2Tag{&TabSheetID3v2, "LabelGenreID3v2Tag", "Жанр:"};
    TComboBox ComboboxGenreID3v2Tag{&TabSheetID3v2, "ComboboxGenreID3v2Tag"};
    TLabel LabelURLID3v2Tag{&TabSheetID3v2, "LabelURLID3v2Tag", "URL:"};
    TEdit EditURLID3v2Tag{&TabSheetID3v2, "EditURLID3v2Tag"};
    TLabel LabelCommentID3v2Tag{&TabSheetID3v2, "LabelCommentID3v2Tag", "Комментарий:"};
    TMemo MemoCommentID3v2Tag{&TabSheetID3v2, "MemoCommentID3v2Tag"};
    TImage ImageID3v2Tag{&TabSheetID3v2, "ImageID3v2Tag"};
    TLabel LabelSizeID3v2Tag{&TabSheetID3v2, "LabelSizeID3v2Tag"};

    TTabSheet TabSheetAPE{&PageControlTags, "TabSheetAPE", "APE"};
    TLabel LabelTitleAPETag{&TabSheetAPE, "LabelTitleAPETag", "Название:"};
    TEdit EditTitleAPETag{&TabSheetAPE, "EditTitleAPETag"};
    TLabel LabelArtistAPETag{&TabSheetAPE, "LabelArtistAPETag", "Артист:"};
    TEdit EditArtistAPETag{&TabSheetAPE, "EditArtistAPETag"};
    TLabel LabelAlbumAPETag{&TabSheetAPE, "LabelAlbumAPETag", "Альбом:"};
    TEdit EditAlbumAPETag{&TabSheetAPE, "EditAlbumAPETag"};
    TLabel LabelYearAPETag{&TabSheetAPE, "LabelYearAPETag", "Год:"};
    TEdit EditYearAPETag{&TabSheetAPE, "EditYearAPETag"};
    TLabel LabelTrackAPETag{&TabSheetAPE, "LabelTrackAPETag", "Трек:"};
    TEdit EditTrackAPETag{&TabSheetAPE, "EditTrackAPETag"};
    TLabel LabelGenreAPETag{&TabSheetAPE, "LabelGenreAPETag", "Жанр:"};
    TComboBox ComboboxGenreAPETag{&TabSheetAPE, "ComboboxGenreAPETag"};
    TLabel LabelURLAPETag{&TabSheetAPE, "LabelURLAPETag", "URL:"};
    TEdit EditURLAPETag{&TabSheetAPE, "EditURLAPETag"};
    TLabel LabelCommentAPETag{&TabSheetAPE, "LabelCommentAPETag", "Комментарий:"};
    TMemo MemoCommentAPETag{&TabSheetAPE, "MemoCommentAPETag"};
    // Shows through while the APE box holds no picture.
    TImage ImageAPEPlaceholder{&TabSheetAPE, "ImageAPEPlaceholder"};
    TImage ImageAPETag{&TabSheetAPE, "ImageAPETag"};
    TLabel LabelSizeAPETag{&TabSheetAPE, "LabelSizeAPETag"};

    TTabSheet TabSheetOther{&PageControlTags, "TabSheetOther", "Другое"};
    TLabel LabelTitleOtherTag{&TabSheetOther, "LabelTitleOtherTag", "Название:"};
    TEdit EditTitleOtherTag{&TabSheetOther, "EditTitleOtherTag"};
    TLabel LabelArtistOtherTag{&TabSheetOther, "LabelArtistOtherTag", "Артист:"};
    TEdit EditArtistOtherTag{&TabSheetOther, "EditArtistOtherTag"};
    TLabel LabelAlbumOtherTag{&TabSheetOther, "LabelAlbumOtherTag", "Альбом:"};
    TEdit EditAlbumOtherTag{&TabSheetOther, "EditAlbumOtherTag"};
    TLabel LabelYearOtherTag{&TabSheetOther, "LabelYearOtherTag", "Год:"};
    TEdit EditYearOtherTag{&TabSheetOther, "EditYearOtherTag"};
    TLabel LabelTrackOtherTag{&TabSheetOther, "LabelTrackOtherTag", "Трек:"};
    TEdit EditTrackOtherTag{&TabSheetOther, "EditTrackOtherTag"};
    TLabel LabelGenreOtherTag{&TabSheetOther, "LabelGenreOtherTag", "Жанр:"};
    TComboBox ComboboxGenreOtherTag{&TabSheetOther, "ComboboxGenreOtherTag"};
    TLabel LabelURLOtherTag{&TabSheetOther, "LabelURLOtherTag", "URL:"};
    TEdit EditURLOtherTag{&TabSheetOther, "EditURLOtherTag"};
    TLabel LabelCommentOtherTag{&TabSheetOther, "LabelCommentOtherTag", "Комментарий:"};
    TMemo MemoCommentOtherTag{&TabSheetOther, "MemoCommentOtherTag"};
    TImage ImageOtherTag{&TabSheetOther, "ImageOtherTag"};

    TPanel PanelButtons{this, "PanelButtons"};
    TButton ButtonCopyTag{&PanelButtons, "ButtonCopyTag", "ID3v2 \u2194 APE"};
    TButton ButtonCase{&PanelButtons, "ButtonCase", "Aa"};
    TButton ButtonAutoTag{&PanelButtons, "ButtonAutoTag", "Авто"};
    TButton ButtonSaveTag{&PanelButtons, "ButtonSaveTag", "Сохранить"};
    TButton ButtonDeleteTags{&PanelButtons, "ButtonDeleteTags", "Удалить"};
    TButton ButtonClose{&PanelButtons, "ButtonClose", "Закрыть"};
    // The pending picture change of each page: empty for none, a picture
    // file's path, or "DEL".
    TEdit Edit1{this, "Edit1"};
    TEdit Edit2{this, "Edit2"};

    TPopupMenu PopupMenuCopy{this, "PopupMenuCopy"};
    TMenuItem ID3v2ToAPEMenu{this, "ID3v2ToAPEMenu", "ID3v2 -> APE"};
    TMenuItem APEToID3v2Menu{this, "APEToID3v2Menu", "APE -> ID3v2"};
    TPopupMenu PopupMenuCase{this, "PopupMenuCase"};
    TMenuItem ProperCaseMenu{this, "ProperCaseMenu", "Все Слова С Большой Буквы"};
    TMenuItem UpperCaseMenu{this, "UpperCaseMenu", "ВСЕ БОЛЬШИМИ БУКВАМИ"};
    TMenuItem LowerCaseMenu{this, "LowerCaseMenu", "все маленькими буквами"};
    TPopupMenu PopupMenuAutoTag{this, "PopupMenuAutoTag"};
    TMenuItem AutoTagMenu{this, "AutoTagMenu", "Автозаполнение: Имя файла -> Тег (%artist% - %title%)"};

    // The picture menus of the ID3v2 and APE boxes.
    TPopupMenu PopupMenuPictureID3v2{this, "PopupMenuPictureID3v2"};
    TMenuItem BrowsePictureID3v2Menu{this, "BrowsePictureID3v2Menu", "Обзор..."};
    TMenuItem SearchPictureID3v2Menu{this, "SearchPictureID3v2Menu", "Поиск"};
    TMenuItem SearchImagesID3v2Menu{this, "SearchImagesID3v2Menu", "Поиск в Яндекс"};
    TMenuItem SearchWebID3v2Menu{this, "SearchWebID3v2Menu", "Поиск в Google"};
    TMenuItem CopyPictureID3v2Menu{this, "CopyPictureID3v2Menu", "Копировать"};
    TMenuItem PastePictureID3v2Menu{this, "PastePictureID3v2Menu", "Вставить"};
    TMenuItem EditPictureID3v2Menu{this, "EditPictureID3v2Menu", "Изменить размер..."};
    TMenuItem SavePictureID3v2Menu{this, "SavePictureID3v2Menu", "Сохранить как..."};
    TMenuItem DeletePictureID3v2Menu{this, "DeletePictureID3v2Menu", "Удалить"};
    TPopupMenu PopupMenuPictureAPE{this, "PopupMenuPictureAPE"};
    TMenuItem BrowsePictureAPEMenu{this, "BrowsePictureAPEMenu", "Обзор..."};
    TMenuItem SearchPictureAPEMenu{this, "SearchPictureAPEMenu", "Поиск"};
    TMenuItem SearchImagesAPEMenu{this, "SearchImagesAPEMenu", "Поиск в Яндекс"};
    TMenuItem SearchWebAPEMenu{this, "SearchWebAPEMenu", "Поиск в Google"};
    TMenuItem CopyPictureAPEMenu{this, "CopyPictureAPEMenu", "Копировать"};
    TMenuItem PastePictureAPEMenu{this, "PastePictureAPEMenu", "Вставить"};
    TMenuItem EditPictureAPEMenu{this, "EditPictureAPEMenu", "Изменить размер..."};
    TMenuItem SavePictureAPEMenu{this, "SavePictureAPEMenu", "Сохранить как..."};
    TMenuItem DeletePictureAPEMenu{this, "DeletePictureAPEMenu", "Удалить"};
    // Message text, translated like a caption.
    TMenuItem LangBadPicture{this, "LangBadPicture", "Не удалось открыть изображение:"};

    // The eight fields of one page, in the order of the field map.
    enum TField { fTitle, fArtist, fAlbum, fYear, fTrack, fGenre, fComment, fURL, fCount };
    enum TPage { pgID3v2, pgAPE, pgOther };
    // The text of a field of a page, and setting it.
    std::string FieldText(TPage page, TField field) const;
    void SetFieldText(TPage page, TField field, const std::string& text);
    TPage ShownPage() const;

    // Reloads everything from the main playlist's current row.
    void FormShow();
    // Saves the page that shows; after it the page shows what the file holds.
    void SaveTAGS();
    // Asks, removes the shown page's tags, then saves as SaveTAGS does.
    void ButtonDeleteTagsClick();
    void CaseMenuClick(int mode);  // 0 proper, 1 upper, 2 lower
    void AutoTagMenuClick();
    void CopyTagsMenuClick(bool id3v2ToAPE);
    void ButtonBrowseFileClick();
    void BrowsePictureClick(TPage page);
    void DeletePictureClick(TPage page);
    void SavePictureAsClick(TPage page);
    void CopyPictureClick(TPage page);
    // The clipboard's picture becomes the page's cover at once.
    void PastePictureClick(TPage page);
    // The page's artist and title (else the file's name) searched for on the web.
    void SearchPictureClick(TPage page, bool images);
    // The address a search opens.
    std::string SearchAddress(TPage page, bool images) const;
    // The cover-art window on the shown page's picture.
    void EditPictureClick(TPage page);
    // The cover-art window's picture is what the next save writes.
    void LoadWorkingPicture();

    // 0 when the file can be read; else why not (trFileLocked: another
    // program holds its lock).
    static int OpenFailure(const std::string& path);

    // Bytes of the picture a page shows from the file (empty when none).
    const std::string& ShownPictureBytes(TPage page) const;

    // "Все Слова С Большой Буквы": after a separator (space, _;.,()[] or a
    // digit) a letter is upper case, everywhere else lower case.
    static std::string ProperCase(const std::string& text);
    // The artist and title a file name gives by "artist - title"; false when
    // the name has no " - ".
    static bool ArtistTitleFromFileName(const std::string& path, std::string& artist, std::string& title);
    // "699 B", "1 kB", "5 MB": the size line's data size.
    static std::string FormatPictureSize(uint64_t bytes);

private:
    struct TPageControls {
        TTabSheet* sheet;
        std::array<TWinControl*, fCount> fields;
        TImage* image;
        TLabel* sizeLine;  // null on the general page
        TEdit* pending;    // null on the general page
    };
    TPageControls& page(TPage p);
    const TPageControls& page(TPage p) const;
    void layOut();
    void buildMenus();
    void clearPage(TPage p);
    void readID3Page();
    void readAPEPage();
    void readOtherPage();
    void readAgain();
    void refreshPlaylistTitle();
    void showPicture(TPage p, const std::string& bytes);
    int saveID3Page();
    int saveAPEPage();
    int saveOtherPage();
    void warn(int result, TPage p);
    bool changed(TPage p, TField f) const;
    // A field or the picture of the page differs from what the file holds.
    bool pendingChanges(TPage p) const;
    // The bytes of what the page's box shows: a chosen file, or the file's picture.
    std::string boxBytes(TPage p) const;

    TForm1& form1_;
    TForm4& form4_;
    const image::TImageLoader& loader_;
    std::unique_ptr<tags::TID3v1Tag> id3v1_;
    std::unique_ptr<tags::TID3v2Tag> id3v2_;
    std::unique_ptr<tags::TAPEv2Tag> ape_;
    std::unique_ptr<tags::TTags> tags_;
    std::unique_ptr<TPageControls> pages_[3];
    // What each field showed after the last read: a field left at it is not written.
    std::array<std::array<std::string, fCount>, 3> read_{};
    std::array<std::string, 3> pictureBytes_{};
    std::array<std::string, 3> pictureMime_{};
    // The cover-art window's picture, once the user edited it there.
    TBitmapPtr working_;
    bool workingEdited_ = false;
    TPage workingPage_ = pgID3v2;
    std::string yearFrame_ = "TYER";
    std::string facadeNames_[fCount];
};

}  // namespace ui
