// The shared view's help, from the toolbar's help command.

#include "base/Files.h"
#include "sharedview/DesktopSharedView.h"

namespace scribolta::sharedview {

// The help is one fixed text. The user folder is inserted after the settings-and-notebook label,
// and a closing line follows it.
std::string betaHelpText(std::string_view userFolder) {
    return std::string(
               "Scribolta Beta si distribuisce come un file ZIP con un solo eseguibile.\n\n"
               "Il pulsante con le persone apre il pannello: inserisci nome ed email e scegli se "
               "presentare o partecipare. Chi presenta sceglie lo schermo ed elenca le email "
               "ammesse; "
               "i colleghi cercano la sessione in rete e, su una VPN, possono dover inserire "
               "l'indirizzo nella forma PC:porta. Alla prima approvazione confrontate i codici "
               "dispositivo.\n\n"
               "Le email sono dichiarate, non verificate da Microsoft. Il programma non legge la "
               "chat "
               "della riunione e non si collega a Teams da solo: Teams resta la chiamata, i "
               "colleghi "
               "scrivono nella vista condivisa.\n\n"
               "Ogni persona ha un colore stabile e distinto; gli avatar sono in basso a sinistra; "
               "passando sopra un segno se ne vede l'autore.\n\n"
               "I segni seguono i riferimenti visivi durante lo scorrimento e vengono nascosti ma "
               "conservati quando il riferimento è incerto; per ancorarli a una pagina serve un "
               "PDF "
               "nei progetti. Salvare un PNG cancella i propri segni dopo il salvataggio; il "
               "timbro e "
               "Win+Maiusc+S aspettano una nuova immagine negli appunti.\n\n"
               "T: inserisce o sposta un testo. Quaderno: pagine locali. Salva: PNG. Scudo verde: "
               "tiene la barra fuori dalla cattura dello schermo dove è supportato (verificalo in "
               "Teams). Tema: barra nera o astuccio. X: nasconde la barra; l'icona vicino "
               "all'orologio la riporta.\n\n"
               "Tasti: Ctrl+Alt+G mostra o nasconde, Ctrl+Alt+M mouse, Ctrl+Alt+T testo, "
               "Ctrl+Alt+N "
               "quaderno; mentre disegni Esc, Ctrl+Z, Ctrl+Y, Ctrl+S.\n\n"
               "La rete o la VPN deve permettere il traffico diretto tra i PC sulla porta TCP "
               "47831 e "
               "la ricerca UDP sulla porta 47832; nessuna impostazione IT viene cambiata. Il "
               "programma "
               "non è firmato con un certificato commerciale.\n\n"
               "Impostazioni e quaderno: ") +
           std::string(userFolder) +
           "\nPer terminare la trasmissione: \"Termina condivisione\" oppure chiudi il "
           "programma.";
}

void DesktopSharedView::showHelp() {
    const auto dir = userDir();
    // When the user folder cannot be found, the label is followed by an empty folder.
    shell_.tell(helpTitle, betaHelpText(dir ? *dir : std::string()));
}

}  // namespace scribolta::sharedview
