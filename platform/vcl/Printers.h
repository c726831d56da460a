// The printer: a canvas over the pages of one print job.
//
// Output goes to the system's default printer when one is configured;
// otherwise, or when a PDF path is given (OutputFileName, or the environment
// variable CORVALEN_PRINT_PDF), to a PDF file. Without either, each job makes a
// new PDF in the desktop's documents folder (made when missing; the home folder
// when it cannot be), named after the Title and the time, "<Title>_yyyyMMdd_
// HHmmss.pdf", with "_2", "_3", ... before ".pdf" when that name is taken: an
// earlier print is never overwritten. LastOutputFile names it; BeginDoc raises
// EPrinter, saying why, when no file can be made.
// Coordinates are device pixels at 600 dots per inch; fonts set in points scale
// with the device, as on a printer.
#pragma once

#include <memory>

#include <rtl/Classes.h>
#include <vcl/Graphics.h>
#include <vcl/Property.h>

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter : public TObject {
 public:
  using Self = TPrinter;
  TPrinter();
  ~TPrinter() override;

  // Starts a job (raises EPrinter while one runs).
  void BeginDoc();
  void EndDoc();
  void Abort();
  void NewPage();

  TCanvas* GetCanvas() const { return canvas_.get(); }
  int GetPageWidth() const;
  int GetPageHeight() const;
  TPrinterOrientation GetOrientation() const { return orientation_; }
  // Raises EPrinter while printing.
  void SetOrientation(TPrinterOrientation o);
  bool GetPrinting() const { return printing_; }
  bool GetAborted() const { return aborted_; }
  String GetTitle() const { return title_; }
  void SetTitle(const String& t) { title_ = t; }
  int GetPageNumber() const { return pageNumber_; }
  int GetCopies() const { return copies_; }
  void SetCopies(int c) { copies_ = c < 1 ? 1 : c; }
  // A PDF file to print to ("" chooses as described above).
  String GetOutputFileName() const { return outputFileName_; }
  void SetOutputFileName(const String& path) { outputFileName_ = path; }
  // The PDF the last job was written to ("" for the system printer).
  String GetLastOutputFile() const { return lastOutput_; }
  int GetResolution() const { return 600; }

  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);
  VCL_READ_PROPERTY(int, PageWidth);
  VCL_READ_PROPERTY(int, PageHeight);
  VCL_PROPERTY(TPrinterOrientation, Orientation);
  VCL_READ_PROPERTY(bool, Printing);
  VCL_READ_PROPERTY(bool, Aborted);
  VCL_PROPERTY(String, Title);
  VCL_READ_PROPERTY(int, PageNumber);
  VCL_PROPERTY(int, Copies);
  VCL_PROPERTY(String, OutputFileName);
  VCL_READ_PROPERTY(String, LastOutputFile);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<TCanvas> canvas_;
  TPrinterOrientation orientation_ = poPortrait;
  bool printing_ = false;
  bool aborted_ = false;
  String title_;
  int pageNumber_ = 0;
  int copies_ = 1;
  String outputFileName_;
  String lastOutput_;
};

RTL_EXCEPTION_CLASS(EPrinter, Exception)

// The application's printer.
TPrinter* Printer();
// Replaces it (the old one is returned and no longer owned).
TPrinter* SetPrinter(TPrinter* printer);
